#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// The scheme the extensions' own documents and files are served on.
inline constexpr const char* extensionScheme = "webkit-extension";
inline constexpr std::string_view extensionSchemePrefix = "webkit-extension://";

// What extension pages may run when the manifest sets nothing: no inline script and no eval.
inline constexpr const char* defaultExtensionPagePolicy =
    "script-src 'self' 'wasm-unsafe-eval'; object-src 'self'";

// Files the browser makes up for every extension (names starting with "_" are the browser's,
// which no extension may use).
inline constexpr const char* workerHostPageName = "_mirl_worker_host.html";
inline constexpr const char* workerHostScriptName = "_mirl_worker_host.js";
inline constexpr const char* generatedBackgroundPageName = "_generated_background_page.html";
inline constexpr const char* workerEntryName = "_mirl_worker.js";
inline constexpr const char* workerAPIName = "_mirl_worker_api.js";

// The file an extension address's path names inside its folder, one decoded component each.
// None when it could leave the folder (a ".." component, also encoded), holds an encoded
// slash, backslash or NUL, or names the folder itself.
std::optional<std::vector<std::string>> extensionResourceComponents(std::string_view encodedPath);

// Whether a website's page at `pageURL` may load the file at `path` (components joined by
// "/"), as the manifest's "web_accessible_resources" say (version 2's list of globs, version
// 3's entries with "resources" and "matches").
bool isWebAccessibleResource(const JsonValue& manifest, std::string_view path, std::string_view pageURL);

// The content security policy of the extension's own pages.
std::string extensionPagePolicy(const JsonValue& manifest);

// What runs in the background of an extension.
struct ExtensionBackground {
    enum class Kind { none, page, scripts, serviceWorker };
    Kind kind = Kind::none;
    // page: the page; serviceWorker: the worker's script.
    std::string file;
    std::vector<std::string> scripts;
    bool module = false;
};
ExtensionBackground extensionBackground(const JsonValue& manifest);

// The extension's options page: "options_ui" (in a tab only when it says "open_in_tab"), else
// version 2's "options_page", which opens in a tab; none without one.
struct ExtensionOptionsPage {
    std::string path;
    bool openInTab = false;
};
std::optional<ExtensionOptionsPage> extensionOptionsPage(const JsonValue& manifest);

// Where a service worker's entry is served: beside the worker's script, so the worker resolves
// its own relative addresses as it would as a service worker.
std::string workerEntryPath(const ExtensionBackground& background);

// The path (with query) under the extension's address that the background's hidden view loads;
// none without a background.
std::optional<std::string> backgroundDocumentPath(const ExtensionBackground& background);

// The page that loads version 2's background scripts in order.
std::string generatedBackgroundPage(const std::vector<std::string>& scripts);

// The contents of a file the browser makes up for the extension of `key` at `path`; none for
// the extension's own files. A worker's API gets `runtimeData` (see extensionRuntimeData).
std::optional<std::string> generatedExtensionFile(const JsonValue& manifest, const std::string& key,
                                                  std::string_view path,
                                                  std::string_view runtimeData = "null");

// The extension API script (a function expression of the global object, the call function,
// whether it runs for a content script, and the key).
const std::string& extensionAPIScript();

// The media type an extension file is served with; none where the name says nothing.
std::optional<std::string> extensionFileType(std::string_view path);

}  // namespace mirl
