/*
 * Turns WebKit's asynchronous script call into a blocking one: the callback fills a local answer
 * through its data pointer while the main loop runs until `done` is set.
 */
#pragma once

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>

#include "support/MainLoop.h"

namespace mirl::test {

// Runs `body` as an async function in the view's page and gives its answer as text, or
// "error: " and the engine's message.
inline std::string runInView(WebKitWebView* view, const std::string& body) {
    struct Answer {
        bool done = false;
        std::string text;
    } answer;
    // The body needs its own return: "return 1 + 1" gives "2", but "1 + 1" gives "undefined". The
    // -1 says that the text ends at its NUL.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            GError* error = nullptr;
            // A null value comes with `error` set, for instance when the script throws.
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object),
                                                                                    result, &error);
            if (value) {
                char* text = jsc_value_to_string(value);
                answer->text = text;
                g_free(text);
                g_object_unref(value);
            } else {
                answer->text = std::string("error: ") + error->message;
                g_error_free(error);
            }
            answer->done = true;
        },
        &answer);
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.done; }));
    return answer.text;
}

}  // namespace mirl::test
