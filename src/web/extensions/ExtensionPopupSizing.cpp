/*
 * Gets a pop-up page's size out of its web process: watch adds a bundled script to the view's
 * content manager, and reportedSize recognises the messages that carry a size and reads it from
 * them.
 */
#include "web/extensions/ExtensionPopupSizing.h"

#include "core/base/Resources.h"
#include "webprocess/WebProcessProtocol.h"

namespace mirl::ExtensionPopupSizing {

namespace {

constexpr const char* messageName = "mirlPopupSize";

}  // namespace

void watch(WebKitWebView* view) {
    // Read once and kept for later views; if the resource can't be read, watch adds nothing.
    static const std::string source = resourceBytes("extensions/popup-size.js").value_or("");
    if (source.empty()) return;
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        webprocess::scriptWorldName, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    // The content manager holds its own reference, so the one from creation is dropped.
    webkit_user_script_unref(script);
}

std::optional<PopupSize> reportedSize(WebKitUserMessage* message) {
    if (g_strcmp0(webkit_user_message_get_name(message), webprocess::scriptMessage) != 0) return std::nullopt;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // g_variant_get needs a value that matches its format string, so the type is checked first.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(webprocess::scriptMessageType)))
        return std::nullopt;
    const char* name = nullptr;
    const char* body = nullptr;
    guint64 frameID = 0;
    gboolean mainFrame = FALSE;
    const char* origin = nullptr;
    // The "&s" strings are borrowed from `parameters` and must not be freed or kept beyond the
    // message.
    g_variant_get(parameters, "(&s&stb&s)", &name, &body, &frameID, &mainFrame, &origin);
    if (!mainFrame || g_strcmp0(name, messageName) != 0) return std::nullopt;
    return reportedPopupSize(body);
}

}  // namespace mirl::ExtensionPopupSizing
