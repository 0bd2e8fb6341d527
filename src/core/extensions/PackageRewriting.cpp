/*
 * Rewrites an unpacked extension in place so that a bridge script loads ahead of its own code,
 * except in content scripts of the MAIN world. rewritePackageForWebKit holds the manifest in
 * memory, lets store-specific adapters patch the folder, writes the bridge, and then edits the
 * background, content script and page entries. The edited manifest goes to disk last, once the
 * files it names exist. rewriteExtensionURLs is a separate pass that swaps address prefixes in
 * style sheets, pages and scripts and leaves the manifest alone. Both passes skip text that is too
 * large or isn't valid UTF-8.
 */
#include "core/extensions/PackageRewriting.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/extensions/CompatibilityAdapters.h"
#include "core/extensions/FileAccessError.h"
#include "core/extensions/PackageError.h"

namespace mirl {

namespace fs = std::filesystem;

// The copy is rewritten on the main thread only at install and at the extension's load: the
// load goes on with the rewritten files.

namespace {

// Both limits are inclusive: a page of 1,999,999 bytes still gets the tag, and a text file of
// 2,000,000 bytes still has its addresses changed.
constexpr std::uintmax_t largestInjectedPage = 1'999'999;
constexpr std::uintmax_t largestRewrittenFile = 2'000'000;

const char* const bridgeNote = "mirl bridge: runtime browser metadata and permission-gated font listing";
const char* const nativeMessagingNote = "Native messaging is limited to mirl's own compatibility adapter.";
const char* const userScriptsNote =
    "User scripts run in profile-local WebKit worlds with persistent registrations and manager messaging. "
    "Custom "
    "restrictive CSP and one-shot userScripts.execute are unsupported; document_idle uses WebKit's "
    "document-end "
    "timing.";

nlohmann::json readManifest(const fs::path& folder) {
    std::string text = readFile(folder / "manifest.json");
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        throw std::runtime_error("The data couldn’t be read because it isn’t in the correct format.");
    }
    // Valid JSON that isn't an object becomes {}, because manifest.value() throws on any other
    // type.
    return manifest.is_object() ? manifest : nlohmann::json::object();
}

std::vector<std::string> stringList(const nlohmann::json& value) {
    std::vector<std::string> list;
    if (!value.is_array()) return list;
    for (const auto& item : value) {
        // One item that isn't a string empties the whole result. The background and content script
        // lists are tested with isStringList first, so a mixed list there stays in the manifest as
        // it was.
        if (!item.is_string()) return {};
        list.push_back(item.get<std::string>());
    }
    return list;
}

bool isStringList(const nlohmann::json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_string(); });
}

std::string lowerExtension(const fs::path& path) { return asciiLowercased(path.extension().string()); }

std::optional<std::string> readUtf8(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // No value means that the file couldn't be read or isn't valid UTF-8; the callers then leave
    // it as it is.
    if (file.bad() || !isValidUtf8(text)) return std::nullopt;
    return text;
}

std::string bridgeSource(std::size_t depth) {
    std::string source;
    // Climbs one folder per level back to the package root: depth 2 gives "../../_mirl_bridge.js",
    // depth 0 the bare file name.
    for (std::size_t i = 0; i < depth; ++i) source += "../";
    return source + bridgeFileName;
}

// The search goes on behind each inserted replacement, so a replacement that contains the pattern
// isn't replaced again. The pattern must not be empty, since an empty one matches at every
// position and the loop would not end.
void replaceEvery(std::string& text, std::string_view pattern, std::string_view replacement) {
    for (auto at = text.find(pattern); at != std::string::npos;
         at = text.find(pattern, at + replacement.size()))
        text.replace(at, pattern.size(), replacement);
}

struct UTextClose {
    void operator()(UText* text) const { utext_close(text); }
};

// The byte offsets [start, end) of the first match at or after `from`; ICU works on the UTF-8
// text in place, and its matcher is iterative, so large pages don't exhaust the stack.
std::optional<std::pair<std::size_t, std::size_t>> firstMatch(const icu::RegexPattern& pattern,
                                                              std::string_view text, std::size_t from) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextClose> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    // Checked before the matcher is used, because it may be null after a failure. The caller sees
    // an ICU failure as no match.
    if (U_FAILURE(status)) return std::nullopt;
    matcher->reset(utext.get());
    if (!matcher->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) return std::nullopt;
    auto start = matcher->start64(status);
    auto end = matcher->end64(status);
    if (U_FAILURE(status)) return std::nullopt;
    return std::make_pair(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
}

// The pattern is never freed, so this is meant for function-local statics that compile once, as in
// injectingBridge. Matching ignores case.
const icu::RegexPattern& compiled(const char* source) {
    UErrorCode status = U_ZERO_ERROR;
    auto* pattern =
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), UREGEX_CASE_INSENSITIVE, status);
    if (U_FAILURE(status)) throw std::logic_error(source);
    return *pattern;
}

// Where the comment that holds `position` ends, or npos when it is outside comments.
std::size_t commentEndAround(std::string_view text, std::size_t position) {
    // Walks the comments from the start of the text, since only that tells whether a position is
    // inside one. In "<!-- <head> -->" the head tag is at 5 and the closing mark at 12, so the
    // answer is 15. A comment that is never closed runs to the end of the text.
    std::size_t at = 0;
    while ((at = text.find("<!--", at)) != std::string_view::npos && at < position) {
        auto end = text.find("-->", at + 4);
        if (end == std::string_view::npos) return text.size();
        if (end + 3 > position) return end + 3;
        at = end + 3;
    }
    return std::string_view::npos;
}

// Builds the script that loads the bridge and then the extension's own worker, and sets
// `wrapperPath` to where it belongs. The wrapper goes into the worker's own folder, so relative
// addresses keep the same base. For a classic worker "js/bg/worker.js" the depth is 2, the wrapper
// is "js/bg/_mirl_background.js", and it imports "../../_mirl_bridge.js" before "worker.js".
std::string serviceWorkerWrapper(const std::string& path, bool module, std::string& wrapperPath) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= folder.size() && !folder.empty()) {
        auto end = folder.find('/', start);
        auto part = folder.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty() && part != ".") ++depth;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string bridge = bridgeSource(depth);
    wrapperPath = folder.empty() ? backgroundWrapperName : folder + "/" + backgroundWrapperName;
    if (module)
        return "import " + jsonStringLiteral(bridge) + ";\nimport " + jsonStringLiteral("./" + file) + ";\n";
    return "importScripts(" + jsonStringLiteral(bridge) + ");\nimportScripts(" + jsonStringLiteral(file) +
           ");\n";
}

void injectBridgeIntoPages(const fs::path& folder) {
    std::error_code error;
    for (auto walk = fs::recursive_directory_iterator(folder, error);
         walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) throw FileAccessError(folder, error);
        // Symbolic links are passed over, so only regular files that lie in the folder itself are
        // rewritten.
        if (walk->is_symlink(error) || lowerExtension(walk->path()) != ".html" ||
            !walk->is_regular_file(error))
            continue;
        auto text = readUtf8(walk->path());
        if (!text || text->size() > largestInjectedPage) continue;
        std::size_t depth = 0;
        // A page at the root has the relative folder ".", which counts as depth 0;
        // "pages/options/index.html" has depth 2.
        for (const auto& part : fs::relative(walk->path().parent_path(), folder))
            if (!part.empty() && part != ".") ++depth;
        writeFileAtomically(walk->path(), injectingBridge(*text, depth));
    }
}

}  // namespace

// The resource is read once and kept. If it is missing, the script is empty and the rewriting
// still goes on.
const std::string& bridgeScript() {
    static const std::string script = resourceBytes("extensions/_mirl_bridge.js").value_or("");
    return script;
}

const std::vector<CompatibilityAdapter>& compatibilityAdapters() {
    static const std::vector<CompatibilityAdapter> adapters = packageAdapters();
    return adapters;
}

std::string jsonStringLiteral(std::string_view text) { return writeJson(JsonValue(text)); }

// Normalises by dropping empty and "." parts: "/js/./bg.js" becomes "js/bg.js". One leading slash
// is accepted, two are not, since "//" would start a host name in a URL.
std::optional<std::string> safeRelativePath(std::string_view path) {
    if (path.starts_with("//")) return std::nullopt;
    for (char c : path) {
        // These characters would give the path another meaning as a URL or on another file system:
        // "%" can encode a slash or dots, "?" and "#" end the path, and ":" can end a scheme.
        if (c == '\\' || c == ':' || c == '\0' || c == '%' || c == '?' || c == '#') return std::nullopt;
    }
    std::string result;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Refused even where the path would stay inside, as in "a/../b", so no part ever has to be
        // resolved against an earlier one.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!result.empty()) result += '/';
            result += part;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (result.empty()) return std::nullopt;
    return result;
}

std::string injectingBridge(std::string_view page, std::size_t depth) {
    // After "head" there must be white space or ">", so "<head lang=...>" matches and "<header>"
    // doesn't.
    static const icu::RegexPattern& head = compiled("<head(\\s[^>]*)?>");
    static const icu::RegexPattern& doctype = compiled("^\\s*<!doctype[^>]*>");
    std::string tag = "<script src=\"" + bridgeSource(depth) + "\"></script>";
    std::size_t from = 0;
    while (auto match = firstMatch(head, page, from)) {
        // A head tag inside a comment is only text to the browser, and a script tag put there
        // would never run.
        auto commentEnd = commentEndAround(page, match->first);
        if (commentEnd == std::string_view::npos)
            return std::string(page.substr(0, match->second)) + tag + std::string(page.substr(match->second));
        // The comment's end lies beyond the match, so each round moves forward and the loop ends.
        from = std::max(commentEnd, match->first + 1);
        if (from >= page.size()) break;
    }
    // Before a doctype the tag would put the page in quirks mode.
    std::size_t at = 0;
    if (auto match = firstMatch(doctype, page, 0)) at = match->second;
    return std::string(page.substr(0, at)) + tag + std::string(page.substr(at));
}

std::vector<std::string> rewritePackageForWebKit(const fs::path& folder,
                                                 const std::optional<std::string>& storeID) {
    nlohmann::json manifest = readManifest(folder);
    std::vector<std::string> notes{bridgeNote, nativeMessagingNote};
    // The user scripts note is decided from the manifest as packaged, before an adapter can change
    // the permissions.
    auto permissions = stringList(manifest.value("permissions", nlohmann::json()));
    if (std::find(permissions.begin(), permissions.end(), "userScripts") != permissions.end())
        notes.push_back(userScriptsNote);

    if (storeID) {
        for (const auto& adapter : compatibilityAdapters()) {
            if (adapter.storeID != *storeID) continue;
            notes.push_back(adapter.apply(folder, folder));
            // Without this the copy in memory would overwrite the adapter's edits when the
            // manifest is written at the end.
            if (adapter.editsManifest) manifest = readManifest(folder);
        }
    }

    writeFileAtomically(folder / bridgeFileName, bridgeScript());

    permissions = stringList(manifest.value("permissions", nlohmann::json()));
    // Looks into `permissions` by reference, so the later checks also see what was just added and
    // nothing is listed twice.
    auto has = [&](const char* name) {
        return std::find(permissions.begin(), permissions.end(), name) != permissions.end();
    };
    if (!has("nativeMessaging")) permissions.push_back("nativeMessaging");
    if (has("userScripts") && !has("scripting")) permissions.push_back("scripting");
    manifest["permissions"] = permissions;

    if (manifest.contains("background") && manifest["background"].is_object()) {
        auto& background = manifest["background"];
        if (background.contains("service_worker") && background["service_worker"].is_string()) {
            auto path = safeRelativePath(background["service_worker"].get<std::string>());
            // A throw here leaves the bridge file and an adapter's changes in the folder, with the
            // manifest not yet rewritten.
            if (!path) throw PackageError("Unsafe service worker path.");
            bool module = background.contains("type") && background["type"] == "module";
            std::string wrapperPath;
            std::string wrapper = serviceWorkerWrapper(*path, module, wrapperPath);
            writeFileAtomically(folder / wrapperPath, wrapper);
            // This is why a second run does harm: it would take the wrapper for the worker and
            // overwrite it with a script that imports itself.
            background["service_worker"] = wrapperPath;
        } else if (background.contains("scripts") && isStringList(background["scripts"])) {
            auto scripts = stringList(background["scripts"]);
            // Background scripts load in list order, so the bridge has to be first for the others
            // to find it in place.
            scripts.insert(scripts.begin(), bridgeFileName);
            background["scripts"] = scripts;
        }
    }

    if (manifest.contains("content_scripts") && manifest["content_scripts"].is_array()) {
        for (auto& script : manifest["content_scripts"]) {
            if (!script.is_object()) continue;
            // MAIN world scripts run among the page's own scripts, and the bridge is not added
            // there.
            if (script.contains("world") && script["world"] == "MAIN") continue;
            if (script.contains("js") && isStringList(script["js"])) {
                auto js = stringList(script["js"]);
                js.insert(js.begin(), bridgeFileName);
                script["js"] = js;
            }
        }
    }

    injectBridgeIntoPages(folder);
    // nlohmann keeps an object's keys sorted at every level.
    writeFileAtomically(folder / "manifest.json", manifest.dump(2));
    return notes;
}

void rewriteExtensionURLs(const fs::path& folder, std::string_view extensionID) {
    // The new address carries the ID in lower case, while the old one is searched for in exactly
    // the case given.
    std::string replacement = "webkit-extension://" + asciiLowercased(extensionID) + "/";
    std::string own = "chrome-extension://" + std::string(extensionID) + "/";
    // Chrome's placeholder for the extension's own ID, which packages use where they can't know it
    // beforehand.
    const std::string message = "chrome-extension://__MSG_@@extension_id__/";
    std::error_code error;
    for (auto walk = fs::recursive_directory_iterator(folder, error);
         walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) throw FileAccessError(folder, error);
        auto extension = lowerExtension(walk->path());
        if (extension != ".css" && extension != ".html" && extension != ".js") continue;
        // Asks about the entry itself and not a link's target, so linked files are not rewritten.
        auto status = walk->symlink_status(error);
        if (error) throw FileAccessError(walk->path(), error);
        if (!fs::is_regular_file(status)) continue;
        // The size is tested before reading, so a huge file is never loaded.
        auto size = walk->file_size(error);
        if (error) throw FileAccessError(walk->path(), error);
        if (size > largestRewrittenFile) continue;
        auto text = readUtf8(walk->path());
        if (!text) continue;
        std::string changed = *text;
        replaceEvery(changed, own, replacement);
        replaceEvery(changed, message, replacement);
        if (changed != *text) writeFileAtomically(walk->path(), changed);
    }
    // A walk that fails to start or to advance becomes the end iterator, which leaves the loop
    // without another pass through its body; the error is only seen here.
    if (error) throw FileAccessError(folder, error);
}

}  // namespace mirl
