#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

inline constexpr const char* bridgeFileName = "_mirl_bridge.js";
inline constexpr const char* backgroundWrapperName = "_mirl_background.js";

// The compatibility bridge script as it is written into every runtime folder.
const std::string& bridgeScript();

// A package-specific patch for one store extension: applied to `target` from `source`, it
// answers its note and leaves its marker file in `target`.
struct CompatibilityAdapter {
    std::string storeID;
    std::string marker;
    // Whether it edits "manifest.json" itself, so the manifest is read again after it.
    bool editsManifest = false;
    std::function<std::string(const std::filesystem::path& target, const std::filesystem::path& source)>
        apply;
};
const std::vector<CompatibilityAdapter>& compatibilityAdapters();

// Rewrites a fresh copy of an extension so it runs on the engine's extension runtime: the
// bridge first in every context, native messaging to mirl's own host, the service worker
// through a wrapper. Answers the compatibility notes. Not to be run twice over one folder.
std::vector<std::string> rewritePackageForWebKit(const std::filesystem::path& folder,
                                                 const std::optional<std::string>& storeID);

// The normalised package-relative form of a path from a manifest; none when it could leave the
// package or names anything but a file path.
std::optional<std::string> safeRelativePath(std::string_view path);

// A JSON string literal with "/" written as "\/".
std::string jsonStringLiteral(std::string_view text);

// The page with the bridge's script tag: after its first head tag outside comments, else after
// a leading doctype, else at its start.
std::string injectingBridge(std::string_view page, std::size_t depth);

// Turns the extension's own "chrome-extension://" addresses in its style sheets, pages and
// scripts into the engine's; writes only files that change.
void rewriteExtensionURLs(const std::filesystem::path& folder, std::string_view extensionID);

}  // namespace mirl
