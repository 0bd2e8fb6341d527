/*
 * Checks a script's syntax by having a fresh JavaScript context compile it and reading the
 * exception this leaves behind.
 */
#include "web/extensions/ScriptSyntaxCheck.h"

#include <webkit/webkit.h>

namespace mirl {

GObjectRef<JSCContext> newScriptContext() {
    webkit_web_context_get_default();
    return GObjectRef<JSCContext>::adopt(jsc_context_new());
}

std::optional<std::string> scriptSyntaxError(const std::string& source) {
    auto context = newScriptContext();
    // `new Function` compiles the text as a function body and runs none of it.
    auto compile = GObjectRef<JSCValue>::adopt(
        jsc_context_evaluate(context.get(), "(source => { new Function(source); })", -1));
    // The source goes in as an argument, not spliced into the code, so its quotes and line breaks
    // need no escaping.
    auto result = GObjectRef<JSCValue>::adopt(
        jsc_value_function_call(compile.get(), G_TYPE_STRING, source.c_str(), G_TYPE_NONE));
    JSCException* exception = jsc_context_get_exception(context.get());
    if (!exception) return std::nullopt;
    // An exception without text still gives an empty string, which differs from no error.
    GCharHandle text(jsc_exception_to_string(exception));
    return std::string(text ? text.get() : "");
}

}  // namespace mirl
