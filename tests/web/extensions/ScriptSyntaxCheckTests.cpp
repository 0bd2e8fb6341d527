#include <gtest/gtest.h>

#include "core/extensions/PackageError.h"
#include "core/extensions/UserScriptRegistrations.h"
#include "support/TempDir.h"
#include "web/extensions/ScriptSyntaxCheck.h"

namespace mirl {
namespace {

// The engine compiles a user script without running it: a script that would throw passes, one
// that doesn't compile fails with the engine's text.
TEST(ScriptSyntaxCheck, CompilesWithoutRunning) {
    EXPECT_EQ(scriptSyntaxError("throw new Error('would run'); globalThis.ran = true;"), std::nullopt);
    EXPECT_EQ(scriptSyntaxError("return 1;"), std::nullopt);
    auto failure = scriptSyntaxError("f(((");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("SyntaxError")) << *failure;

    test::TempDir root;
    UserScriptRegistrations registrations(root.path(), scriptSyntaxError);
    try {
        registrations.validatedScript(
            parseJson(R"({"id": "a", "matches": ["https://*/*"], "js": [{"code": "f((("}]})"));
        ADD_FAILURE() << "compiled";
    } catch (const PackageError& error) {
        EXPECT_EQ(std::string(error.what()), "User script syntax error: " + *failure);
    }
}

}  // namespace
}  // namespace mirl
