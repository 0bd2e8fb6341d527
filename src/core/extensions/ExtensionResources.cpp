/*
 * Answers what an extension's addresses serve: which path components a request names, whether a
 * website may load the file, its content type, and the files that are generated instead of read
 * from the package. The manifest is read anew at each call. extensionBackground settles which kind
 * of background there is, and both backgroundDocumentPath, which gives the page to load, and
 * generatedExtensionFile, which gives the content for such paths, build on its result. They have
 * to agree on the names of generated files, or the background page would ask for something nothing
 * answers.
 */
#include "core/extensions/ExtensionResources.h"

#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/PackageRewriting.h"
#include "core/web/ReaderDocument.h"

namespace mirl {

namespace {

// Forgiving by design of its result: a missing list, another type or an item that is no string
// gives fewer strings, never an error.
std::vector<std::string> stringsOf(const JsonValue* list) {
    std::vector<std::string> out;
    if (!list || !list->isArray()) return out;
    for (const auto& item : list->asArray())
        if (item.isString()) out.push_back(item.asString());
    return out;
}

// A resource glob as the manifest writes it, with or without a leading slash.
bool resourceGlobMatches(std::string_view glob, std::string_view path) {
    while (glob.starts_with('/')) glob.remove_prefix(1);
    return matchesGlob(glob, path);
}

}  // namespace

std::optional<std::vector<std::string>> extensionResourceComponents(std::string_view encodedPath) {
    std::vector<std::string> components;
    std::size_t start = 0;
    // The equal case matters: after a trailing slash, start equals the size, and one more round
    // reads the empty last part.
    while (start <= encodedPath.size()) {
        auto end = encodedPath.find('/', start);
        auto part =
            encodedPath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Each part is decoded after the split, so an encoded slash can't add a level. It shows up
        // in the decoded part and is refused below, along with a backslash and a zero byte.
        auto decoded = percentDecoded(part);
        if (!decoded) return std::nullopt;
        // The length 3 is needed, as the zero byte would otherwise end the set of characters.
        if (decoded->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
        // Checked after decoding, so "%2e%2e" is refused like "..".
        if (*decoded == "..") return std::nullopt;
        // Empty parts and "." vanish: "a//./b%20c.js" gives "a" and "b c.js".
        if (!decoded->empty() && *decoded != ".") components.push_back(std::move(*decoded));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // A folder is no file, and its path ends with a slash.
    if (components.empty() || encodedPath.ends_with('/')) return std::nullopt;
    return components;
}

bool isWebAccessibleResource(const JsonValue& manifest, std::string_view path, std::string_view pageURL) {
    const JsonValue* entries = manifest.find("web_accessible_resources");
    if (!entries || !entries->isArray()) return false;
    for (const auto& entry : entries->asArray()) {
        // A plain string, the form of version 2, shares the file with every page; the page's
        // address isn't asked.
        if (entry.isString()) {
            if (resourceGlobMatches(entry.asString(), path)) return true;
            continue;
        }
        if (!entry.isObject()) continue;
        bool named = false;
        for (const auto& glob : stringsOf(entry.find("resources")))
            if (resourceGlobMatches(glob, path)) named = true;
        // An object shares a file only if one of its resources and one of its matches both fit.
        // The two must come from the same entry, so a glob of one entry never joins with a pattern
        // of another.
        if (!named) continue;
        for (const auto& text : stringsOf(entry.find("matches")))
            if (auto pattern = ExtensionMatchPattern::parse(text); pattern && pattern->matches(pageURL))
                return true;
    }
    return false;
}

namespace {

// Version 2's pages may compile WebAssembly whatever their policy says, as in the browsers whose
// path extensions take here; the keyword lets only the engine compile bytes the page already has.
std::string withWebAssembly(const std::string& policy) {
    // Either keyword already allows compiling, so the policy stays as it is.
    if (policy.find("'wasm-unsafe-eval'") != std::string::npos ||
        policy.find("'unsafe-eval'") != std::string::npos)
        return policy;
    auto at = policy.find("script-src");
    // The name has to begin the policy or follow a space or semicolon. A policy without it is
    // returned unchanged, as no directive is added.
    if (at == std::string::npos || (at > 0 && policy[at - 1] != ' ' && policy[at - 1] != ';')) return policy;
    auto end = policy.find(';', at);
    std::string out = policy;
    // Goes in at the end of the directive: "script-src 'self'; object-src 'self'" becomes
    // "script-src 'self' 'wasm-unsafe-eval'; object-src 'self'".
    out.insert(end == std::string::npos ? out.size() : end, " 'wasm-unsafe-eval'");
    return out;
}

}  // namespace

std::string extensionPagePolicy(const JsonValue& manifest) {
    const JsonValue* policy = manifest.find("content_security_policy");
    // Version 2 writes the policy as a string, version 3 as an object with "extension_pages". An
    // empty text in either form falls through to the default policy.
    if (policy && policy->isString() && !policy->asString().empty()) {
        auto version = numberMember(manifest, "manifest_version");
        return version && *version == 2 ? withWebAssembly(policy->asString()) : policy->asString();
    }
    if (policy && policy->isObject())
        if (const std::string* pages = stringMember(*policy, "extension_pages"); pages && !pages->empty())
            return *pages;
    return defaultExtensionPagePolicy;
}

std::optional<ExtensionOptionsPage> extensionOptionsPage(const JsonValue& manifest) {
    // options_ui goes first, but if its page is missing or its path is refused, options_page still
    // gets its chance. The older key always opens in a tab, the newer one only when it says so.
    if (const JsonValue* options = manifest.find("options_ui"); options && options->isObject())
        if (const std::string* page = stringMember(*options, "page"))
            if (auto path = safeRelativePath(*page))
                return ExtensionOptionsPage{*path, boolMember(*options, "open_in_tab").value_or(false)};
    if (const std::string* page = stringMember(manifest, "options_page"))
        if (auto path = safeRelativePath(*page)) return ExtensionOptionsPage{*path, true};
    return std::nullopt;
}

ExtensionBackground extensionBackground(const JsonValue& manifest) {
    ExtensionBackground background;
    const JsonValue* entry = manifest.find("background");
    if (!entry || !entry->isObject()) return background;
    // The keys rank service_worker, page, scripts, and the first one present decides. If its path
    // is refused, the kind stays none and the later keys aren't tried.
    if (const std::string* worker = stringMember(*entry, "service_worker")) {
        if (auto path = safeRelativePath(*worker)) {
            background.kind = ExtensionBackground::Kind::serviceWorker;
            background.file = *path;
            const std::string* type = stringMember(*entry, "type");
            background.module = type && *type == "module";
        }
        return background;
    }
    if (const std::string* page = stringMember(*entry, "page")) {
        if (auto path = safeRelativePath(*page)) {
            background.kind = ExtensionBackground::Kind::page;
            background.file = *path;
        }
        return background;
    }
    // Here a refused path drops just that script; the others keep their order, and the kind is set
    // only if one is left.
    for (const auto& script : stringsOf(entry->find("scripts")))
        if (auto path = safeRelativePath(script)) background.scripts.push_back(*path);
    if (!background.scripts.empty()) background.kind = ExtensionBackground::Kind::scripts;
    return background;
}

std::string workerEntryPath(const ExtensionBackground& background) {
    // The entry lies in the folder of the extension's worker, so relative addresses resolve from
    // there as they would for the worker's own file: "js/bg.js" gives "js/" and the entry's name,
    // "bg.js" the name alone.
    auto slash = background.file.rfind('/');
    return (slash == std::string::npos ? std::string() : background.file.substr(0, slash + 1)) +
           workerEntryName;
}

std::optional<std::string> backgroundDocumentPath(const ExtensionBackground& background) {
    switch (background.kind) {
        case ExtensionBackground::Kind::none:
            return std::nullopt;
        case ExtensionBackground::Kind::page:
            return background.file;
        case ExtensionBackground::Kind::scripts:
            return std::string(generatedBackgroundPageName);
        case ExtensionBackground::Kind::serviceWorker:
            // The host page learns from its query which worker to start and how. The path is
            // encoded so that its characters can't be taken for the query's own separators.
            return std::string(workerHostPageName) +
                   "?worker=" + percentEncodeUnreserved(workerEntryPath(background)) +
                   "&type=" + (background.module ? "module" : "classic");
    }
    return std::nullopt;
}

std::string generatedBackgroundPage(const std::vector<std::string>& scripts) {
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";
    // The leading slash makes each path count from the extension's root. Plain script elements run
    // in document order, so the manifest's order is kept.
    for (const auto& script : scripts) page += "<script src=\"/" + escapedHTML(script) + "\"></script>";
    page += "</head><body></body></html>\n";
    return page;
}

const std::string& extensionAPIScript() {
    // Read once, at the first call, and kept for the life of the process; a resource that can't be
    // read leaves an empty script.
    static const std::string script = resourceBytes("extensions/extension-api.js").value_or("");
    return script;
}

std::optional<std::string> generatedExtensionFile(const JsonValue& manifest, const std::string& key,
                                                  std::string_view path, std::string_view runtimeData) {
    auto background = extensionBackground(manifest);
    bool worker = background.kind == ExtensionBackground::Kind::serviceWorker;
    // These two names are answered only for a service worker background; with any other kind they
    // fall through and end as no generated file.
    if (worker && (path == workerEntryPath(background) || path == workerAPIName)) {
        if (path == workerAPIName) {
            static const std::string relay = resourceBytes("extensions/worker-relay.js").value_or("");
            // The relay is called as a function with three arguments. The API script is pasted in
            // as code, so both resources have to be single expressions; the key and the runtime
            // data go in as JSON string literals, and the relay gets the data as text.
            return "(" + relay + ")(" + extensionAPIScript() + ", " +
                   writeJson(JsonValue(asciiLowercased(key))) + ", " +
                   writeJson(JsonValue(std::string(runtimeData))) + ");\n";
        }
        // Written as JSON, so quotes or backslashes in a file name can't break out of the string
        // literal. The leading slash makes both paths count from the root, wherever the entry
        // lies.
        std::string api = writeJson(JsonValue(std::string("/") + workerAPIName));
        std::string script = writeJson(JsonValue("/" + background.file));
        // The API first, then the extension's worker, in both kinds.
        if (background.module) return "import " + api + ";\nimport " + script + ";\n";
        // importScripts exists only in classic workers, which is why a module gets import
        // statements. It runs its arguments in the order given.
        return "importScripts(" + api + ", " + script + ");\n";
    }
    if (path == workerHostPageName)
        return std::string("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><script src=\"/") +
               workerHostScriptName + "\"></script></head><body></body></html>\n";
    if (path == workerHostScriptName) return resourceBytes(std::string("extensions/") + workerHostScriptName);
    if (path == generatedBackgroundPageName) {
        auto background = extensionBackground(manifest);
        // With another kind of background the name isn't reserved, and the caller gets none, as
        // for any path that isn't generated.
        if (background.kind != ExtensionBackground::Kind::scripts) return std::nullopt;
        return generatedBackgroundPage(background.scripts);
    }
    return std::nullopt;
}

std::optional<std::string> extensionFileType(std::string_view path) {
    struct Type {
        const char* extension;
        const char* type;
    };
    // Module workers and scripts need a script type; the rest as browsers serve them.
    static constexpr Type types[] = {
        {".html", "text/html"},        {".htm", "text/html"},     {".js", "text/javascript"},
        {".mjs", "text/javascript"},   {".css", "text/css"},      {".json", "application/json"},
        {".wasm", "application/wasm"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
        {".webp", "image/webp"},       {".ico", "image/x-icon"},  {".txt", "text/plain"},
        {".woff2", "font/woff2"},      {".woff", "font/woff"},    {".ttf", "font/ttf"},
    };
    // Only the last component counts, in lower case: "Lib/App.JS" is looked up as "/app.js" and
    // gives text/javascript. Every ending in the table starts with its dot, so ".mjs" isn't taken
    // for ".js". An unlisted ending gives none.
    auto name = asciiLowercased(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/')));
    for (const auto& type : types)
        if (name.ends_with(type.extension)) return std::string(type.type);
    return std::nullopt;
}

}  // namespace mirl
