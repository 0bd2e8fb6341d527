#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/app/BrowserApplication.h"
#include "core/base/Json.h"
#include "core/extensions/api/ExtensionApi.h"
#include "core/model/InstalledExtension.h"
#include "support/FakeExtensionRuntime.h"

namespace mirl::test {

// Options whose profiles' extension runtimes are fakes that answer loads at once; `engine` is the
// last one made.
inline BrowserApplication::Options answeringExtensions(FakeExtensionRuntime*& engine) {
    BrowserApplication::Options options;
    options.extensionRuntime = [&engine](const Uuid&, std::shared_ptr<WebsiteDataStore>) {
        auto made = std::make_unique<FakeExtensionRuntime>();
        made->answersAtOnce = true;
        engine = made.get();
        return made;
    };
    return options;
}

// What the profile's namespaces answer `caller`'s call with the arguments `args` (a JSON array).
inline ExtensionApiAnswer callWithArguments(const ExtensionApiTable& table, const InstalledExtension& caller,
                                            const std::string& api, const std::string& args) {
    ExtensionCall call{api, parseJson(args)};
    ExtensionCallSource source;
    std::optional<ExtensionApiAnswer> answer;
    EXPECT_TRUE(
        table.dispatch({caller.id, caller, call, source}, [&](ExtensionApiAnswer given) { answer = given; }));
    return answer.value_or(ExtensionApiAnswer::reject("no answer"));
}

// The same for a call of one details object.
inline ExtensionApiAnswer callWithDetails(const ExtensionApiTable& table, const InstalledExtension& caller,
                                          const std::string& api, const std::string& details) {
    return callWithArguments(table, caller, api, "[" + details + "]");
}

}  // namespace mirl::test
