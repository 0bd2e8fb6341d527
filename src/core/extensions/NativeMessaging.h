#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/model/ExtensionColorTheme.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

// The only two native hosts extensions reach; both live in the browser, none is started.
inline constexpr const char* compatibilityHost = "app.quorvel.mirl.compatibility";
inline constexpr const char* userScriptsHost = "app.quorvel.mirl.userscripts";
inline constexpr const char* arbitraryHostRefusal = "mirl does not allow arbitrary native messaging hosts";
inline constexpr const char* hiddenDocumentRefusal =
    "Hidden documents require a local extension URL and a BLOBS or DOM_PARSER reason.";
inline constexpr const char* hiddenDocumentClosed = "The extension's hidden document was closed.";

// What a one-off message's answer depends on besides the message.
struct NativeMessageInputs {
    // The sending extension's record; none when the sender is unknown.
    const InstalledExtension* record = nullptr;
    // The sender has a user-script manager.
    bool hasUserScripts = false;
    bool hasHiddenDocument = false;
    // The sender's "webkit-extension://<key>/".
    std::string baseURL;
    // The theme its profile shows in the window acting for it; none without one.
    std::optional<ExtensionColorTheme> activeTheme;
    bool systemDark = false;
    // The desktop's font names.
    std::vector<std::string> fonts;
    std::string version = "1.0";
    std::string buildID = "1";
};

// What answering a one-off message takes: a reply, or an action whose outcome is the reply.
struct NativeMessageDecision {
    enum class Kind {
        reply,
        // Hand `method` and `arguments` to the sender's user-script manager.
        userScripts,
        // Make the hidden document at `url`; the reply waits for its load.
        createHiddenDocument,
        // Close the hidden document, then reply null.
        closeHiddenDocument,
        // Append `diagnostic` to the record (when set) and reply true.
        reportError,
        // Set the record's theme (none: clear it), then reply true.
        setTheme,
    };
    Kind kind = Kind::reply;
    // reply: the value, unless `error` is set.
    JsonValue value;
    std::optional<std::string> error;
    std::string method;
    JsonValue arguments = JsonValue::object();
    std::string url;
    std::optional<std::string> diagnostic;
    std::optional<ExtensionColorTheme> theme;
};

NativeMessageDecision decideNativeMessage(const JsonValue& message, const std::optional<std::string>& host,
                                          const NativeMessageInputs& inputs);

// Whether a message port to `host` is taken: only the user-script host of a sender that has a
// user-script manager; else its error text.
std::optional<std::string> nativePortRefusal(const std::optional<std::string>& host, bool hasUserScripts);

// {"os": "linux", "arch", "nacl_arch"} of this build.
JsonValue platformInfo();

}  // namespace mirl
