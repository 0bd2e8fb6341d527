#include <gio/gio.h>
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "core/base/Resources.h"
#include "core/passwords/CredentialScripts.h"
#include "core/tabs/PageUserScripts.h"
#include "platform/GLibHandle.h"
#include "web/extensions/ScriptSyntaxCheck.h"

using namespace mirl;

// Every script of resources/scripts is valid JavaScript, as the browser runs it: an expression
// or statements evaluated in a page, or the body of a function called with arguments.
TEST(PageScripts, AreValidJavaScript) {
    ASSERT_NO_THROW(pageScript("unload-check.js"));  // registers the compiled-in resources
    GLibHandle<char*, g_strfreev> names(
        g_resources_enumerate_children("/app/quorvel/mirl/scripts/", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    ASSERT_TRUE(names);
    auto context = newScriptContext();
    int checked = 0;
    for (char** name = names.get(); *name; ++name) {
        // Folders hold the pieces of the installed user scripts, checked whole below.
        if (std::string_view(*name).ends_with("/")) continue;
        const std::string& script = pageScript(*name);
        std::string asBody = "(async function (x, y) {\n" + script + "\n})";
        JSCException* exception = nullptr;
        auto result = jsc_context_check_syntax(context.get(), asBody.c_str(), -1,
                                               JSC_CHECK_SYNTAX_MODE_SCRIPT, *name, 1, &exception);
        GObjectRef<JSCException> error = GObjectRef<JSCException>::adopt(exception);
        EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS)
            << *name << ": " << (error ? jsc_exception_get_message(error.get()) : "");
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The scripts installed in every page, each as the page receives it.
TEST(PageScripts, InstalledUserScriptsAreValidJavaScript) {
    auto context = newScriptContext();
    for (const auto& script : pageUserScripts()) {
        auto source = pageUserScriptSource(script);
        ASSERT_TRUE(source) << script.resources.front();
        JSCException* exception = nullptr;
        auto result =
            jsc_context_check_syntax(context.get(), source->c_str(), -1, JSC_CHECK_SYNTAX_MODE_SCRIPT,
                                     script.resources.front().c_str(), 1, &exception);
        GObjectRef<JSCException> error = GObjectRef<JSCException>::adopt(exception);
        EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS)
            << script.resources.front() << ": " << (error ? jsc_exception_get_message(error.get()) : "");
    }
}

// The password scripts as composed: the page's user script, and the fill as the body of the
// asynchronous function called with its named arguments.
TEST(PageScripts, ThePasswordScriptsAreValidJavaScript) {
    auto context = newScriptContext();
    auto script = credentialsUserScript();
    auto fill = credentialsFillScript();
    ASSERT_TRUE(script && fill);
    const std::string fillFunction =
        "(async function (origin, username, password, allowPasswordOnly, targetID) {\n" + *fill + "\n})";
    for (const auto& [name, text] : {std::pair{"credentials", *script}, std::pair{"fill", fillFunction}}) {
        JSCException* exception = nullptr;
        auto result = jsc_context_check_syntax(context.get(), text.c_str(), -1, JSC_CHECK_SYNTAX_MODE_SCRIPT,
                                               name, 1, &exception);
        GObjectRef<JSCException> error = GObjectRef<JSCException>::adopt(exception);
        EXPECT_EQ(result, JSC_CHECK_SYNTAX_RESULT_SUCCESS)
            << name << ": " << (error ? jsc_exception_get_message(error.get()) : "");
    }
}
