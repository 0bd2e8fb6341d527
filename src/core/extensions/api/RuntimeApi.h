#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/extensions/api/ExtensionApi.h"

namespace mirl {

class UserScriptHost;

// What the runtime's calls reach of the engine and the browser.
struct RuntimeApiPort {
    // Opens the loaded extension's options page as its own call does: the refusal's text, if
    // refused.
    std::function<std::optional<std::string>(const Uuid& recordID)> openOptionsPage;
    // Keeps the address the extension asks to be shown once it's removed (empty: none).
    std::function<void(const Uuid& recordID, const std::string& url)> keepUninstallURL;
    // Lists what a page reported on the extensions page (see addRuntimeReport).
    std::function<void(const Uuid& recordID, const std::string& kind, const std::string& text)> report;
    // Starts the extension again, and its pages with it.
    std::function<void(const Uuid& recordID)> reload;

    // The sender's "webkit-extension://<key>/", and whether it has a hidden document now.
    std::function<std::string(const Uuid& recordID)> baseURL;
    std::function<bool(const Uuid& recordID)> hasHiddenDocument;
    // Makes the hidden document at `url`; `done` hears once it loaded, with the failure's text
    // where it didn't.
    std::function<void(const Uuid& recordID, const std::string& url,
                       std::function<void(std::optional<std::string> failure)> done)>
        createHiddenDocument;
    std::function<void(const Uuid& recordID)> closeHiddenDocument;
    // The user-script manager's host; none without "userScripts".
    std::function<UserScriptHost*(const Uuid& recordID)> userScripts;
    // The id of the port its background holds to that host (empty for none), and whether a call
    // came from that background.
    std::function<std::string*(const Uuid& recordID)> nativePort;
    std::function<bool(const ExtensionApiRequest& request)> fromBackground;
    // The host's messages on the port `portID` now go to the background.
    std::function<void(const Uuid& recordID, const std::string& portID)> attachNativePort;
};

// "runtime"'s calls that need no message to another page: the platform, the options page, the
// uninstall address, reloading, reports, and native messages to the browser's own hosts. Messages
// and ports between the extension's pages are the engine's to carry.
std::unique_ptr<ExtensionApiNamespace> makeRuntimeApi(RuntimeApiPort port);

}  // namespace mirl
