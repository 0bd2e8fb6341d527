/*
 * Patches the files of certain store extensions so that they work with what mirl's WebKit runtime
 * offers. `packageAdapters` ties each store identifier to a marker name and to the function that
 * does the patching. An adapter takes scripts from `source`, changes them at exact texts or
 * patterns, and writes the results into `target`; manifest and page edits start from the copy in
 * `target`. Where a place it relies on isn't found as expected, it throws PackageError instead of
 * guessing. The marker is written last, after the patched files.
 */
#include "core/extensions/CompatibilityAdapters.h"

#include <unicode/regex.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/PackageError.h"

namespace mirl {

namespace fs = std::filesystem;

// Adapters patch an extension's copy on the main thread only at install and at the extension's
// load: the load goes on with the patched files.

namespace {

// In bytes. It bounds what the pattern matcher and the text searches are given; one adapter below
// has larger limits of its own.
constexpr std::uintmax_t largestAdaptedScript = 2'000'000;

// The one match of `pattern` in `text` as the text with it replaced by `replacement` ("$1" for
// its groups); none unless it matches exactly once. ICU's matcher is iterative, so a large
// script doesn't exhaust the stack.
std::optional<std::string> replacedWhereOnce(const char* pattern, const std::string& text,
                                             const char* replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    // The patterns are constants in this code, so one that doesn't compile is a programming error
    // and not a package that fails to match.
    if (U_FAILURE(status)) throw std::logic_error(pattern);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(unicode, status));
    if (U_FAILURE(status) || !matcher->find()) return std::nullopt;
    icu::UnicodeString result;
    // Also copies the text before the match into `result`, so only the tail is missing afterwards.
    matcher->appendReplacement(result, icu::UnicodeString::fromUTF8(replacement), status);
    // A second match means the pattern is ambiguous in this script, so the half-built result is
    // dropped. The search must come before the tail is added, while the matcher is still at the
    // first match.
    if (U_FAILURE(status) || matcher->find()) return std::nullopt;
    matcher->appendTail(result);
    std::string out;
    result.toUTF8String(out);
    return out;
}

// The end of the first match of `pattern` in `text`, ignoring case; none without one.
std::optional<std::size_t> endOfFirstMatchIgnoringCase(const char* pattern, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status)) throw std::logic_error(pattern);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(unicode, status));
    if (U_FAILURE(status) || !matcher->find()) return std::nullopt;
    std::string before;
    // ICU counts UTF-16 units, but the caller inserts into a UTF-8 string. The part up to the
    // match's end is converted back and measured in bytes: for "é<head>" the end is unit 7 but
    // byte 8.
    unicode.tempSubString(0, matcher->end(status)).toUTF8String(before);
    if (U_FAILURE(status)) return std::nullopt;
    return before.size();
}

// Matches don't overlap: "aa" is found twice in "aaaa". `literal` must not be empty, or the search
// would stay at the same place for ever.
std::size_t countOf(std::string_view text, std::string_view literal) {
    std::size_t count = 0;
    for (auto at = text.find(literal); at != std::string_view::npos;
         at = text.find(literal, at + literal.size()))
        ++count;
    return count;
}

// The marker's name carries the adapter's version and is repeated in `packageAdapters`; the two
// must change together.
void leaveMarker(const fs::path& target, const char* marker) { writeFileAtomically(target / marker, "1"); }

// Text that isn't JSON throws from the parser, while valid JSON of another kind becomes an empty
// object, so callers can look up keys without checking.
nlohmann::json manifestObjectOf(const fs::path& folder) {
    nlohmann::json manifest = nlohmann::json::parse(readFile(folder / "manifest.json"));
    return manifest.is_object() ? manifest : nlohmann::json::object();
}

// An empty array passes, so a caller that needs at least one string has to ask for that
// separately.
bool holdsOnlyStrings(const nlohmann::json& value) {
    return value.is_array() &&
           std::all_of(value.begin(), value.end(), [](const auto& item) { return item.is_string(); });
}

}  // namespace

std::string applySponsorBlockAdapter(const fs::path& target, const fs::path& source) {
    // As an example, `chrome.tabs.sendMessage(e[0].id,t,n)` becomes
    // `chrome.tabs.sendMessage(e[0].id,t,{frameId:0},n)`: the options go between the message and
    // the callback, and the script's own short names are carried over by the groups.
    std::string text = readFile(source / "js" / "popup.js");
    std::optional<std::string> patched;
    // The pop-up's message to the active tab goes to its top frame only.
    if (text.size() <= largestAdaptedScript)
        patched = replacedWhereOnce(R"(chrome\.tabs\.sendMessage\(([\w$]+\[0\]\.id),([\w$]+),([\w$]+)\))",
                                    text, "chrome.tabs.sendMessage($1,$2,{frameId:0},$3)");
    // A script over the size limit ends here too, as it was never searched. Nothing has been
    // written to `target` yet.
    if (!patched)
        throw PackageError("This SponsorBlock package needs a new popup/frame compatibility adapter.");
    fs::create_directories(target / "js");
    writeFileAtomically(target / "js" / "popup.js", *patched);
    leaveMarker(target, "_mirl_sponsorblock_frame_v1");
    return "SponsorBlock popup controls target the main player frame; live-chat frames retain their own "
           "content "
           "scripts.";
}

std::string applyVimiumAdapter(const fs::path& target, const fs::path& source) {
    auto file = source / "background_scripts" / "main.js";
    // The size is asked of the file first, so an oversized script is never loaded; the text is
    // measured again after reading.
    if (fs::file_size(file) > largestAdaptedScript)
        throw PackageError("This Vimium background script exceeds the compatibility adapter's size limit.");
    std::string text = readFile(file);
    const std::string history = "chrome.webNavigation.onHistoryStateUpdated.addListener(onURLChange);";
    const std::string fragment = "chrome.webNavigation.onReferenceFragmentUpdated.addListener(onURLChange);";
    // Both registrations must be there exactly once. With a second copy, one would be left calling
    // an event that the runtime lacks.
    if (text.size() > largestAdaptedScript || countOf(text, history) != 1 || countOf(text, fragment) != 1)
        throw PackageError("This Vimium package needs a new navigation compatibility adapter.");
    // The runtime has no navigation events: the tab's address changes stand in for them.
    text.replace(
        text.find(history), history.size(),
        "chrome.tabs.onUpdated.addListener((tabId, changes) => { if (changes.url) onURLChange({tabId, "
        "frameId: 0}); });");
    // Searched for only now, because the replacement above has another length and would have
    // shifted an earlier offset. The listener is removed without a substitute, since an address
    // change that reaches the tab update covers it.
    text.erase(text.find(fragment), fragment.size());
    fs::create_directories(target / "background_scripts");
    writeFileAtomically(target / "background_scripts" / "main.js", text);
    leaveMarker(target, "_mirl_vimium_navigation_v1");
    return "Vimium rechecks top-frame URL rules through native tab updates. Same-document iframe rule "
           "changes "
           "remain unsupported.";
}

std::string applyReturnYouTubeDislikeAdapter(const fs::path& target, const fs::path& source) {
    const std::string limit = "This Return YouTube Dislike package exceeds the adapter's size limit.";
    // These files have their own limits, both checked before either is read.
    if (fs::file_size(source / "ryd.content-script.js") > 8'000'000) throw PackageError(limit);
    if (fs::file_size(source / "menu-fixer.js") > 1'000'000) throw PackageError(limit);
    std::string script = readFile(source / "ryd.content-script.js");
    const std::string helpers = "const pageWorldHelpersReady = injectPageWorldHelpers();";
    if (countOf(script, helpers) != 1)
        throw PackageError("This Return YouTube Dislike package needs a new page-helper adapter.");

    // The manifest comes from `target` and not from `source`, so changes already made to the copy
    // are kept.
    nlohmann::json manifest = manifestObjectOf(target);
    nlohmann::json scripts = manifest.contains("content_scripts") && manifest["content_scripts"].is_array()
                                 ? manifest["content_scripts"]
                                 : nlohmann::json::array();
    // Points into `scripts`, which therefore must not be changed while `found` is in use; the new
    // list is built separately in `kept`.
    const nlohmann::json* found = nullptr;
    for (const auto& entry : scripts) {
        if (!entry.is_object() || !entry.contains("js") || !holdsOnlyStrings(entry["js"])) continue;
        const auto& js = entry["js"];
        if (std::find(js.begin(), js.end(), "ryd.content-script.js") == js.end()) continue;
        // An entry in the page's world can't be the model: the one wanted is the extension's own
        // isolated content script.
        if (entry.contains("world") && entry["world"] == "MAIN") continue;
        found = &entry;
        break;
    }
    // The new entry copies its `matches` from the one found, so a missing, empty or mixed list
    // can't be used. A manifest without content scripts also ends here.
    if (!found || !found->contains("matches") || !holdsOnlyStrings((*found)["matches"]) ||
        (*found)["matches"].empty())
        throw PackageError("This Return YouTube Dislike package needs a new content-script adapter.");
    // The page helper runs in the page's own world from the start, instead of through a script
    // tag whose load the engine's start would wait for.
    nlohmann::json fixer = {{"matches", (*found)["matches"]},
                            {"js", nlohmann::json::array({"menu-fixer.js"})},
                            {"world", "MAIN"},
                            {"run_at", "document_start"}};
    // The helper has to run in the same pages and frames as the content script. Keys the model
    // lacks stay absent, which leaves them at their defaults.
    for (const char* key : {"exclude_matches", "include_globs", "exclude_globs", "all_frames",
                            "match_about_blank", "match_origin_as_fallback"})
        if (found->contains(key)) fixer[key] = (*found)[key];
    // The helper's entry goes first, and any earlier entry for it is left out below, so applying
    // the adapter again doesn't pile up copies.
    nlohmann::json kept = nlohmann::json::array({fixer});
    for (const auto& entry : scripts) {
        bool earlierFixer = entry.is_object() && entry.contains("world") && entry["world"] == "MAIN" &&
                            entry.contains("js") && entry["js"] == nlohmann::json::array({"menu-fixer.js"});
        if (!earlierFixer) kept.push_back(entry);
    }
    manifest["content_scripts"] = kept;

    // The helper is now started by the manifest, so the script no longer injects it; code waiting
    // on this promise goes on at once.
    script.replace(script.find(helpers), helpers.size(),
                   "const pageWorldHelpersReady = Promise.resolve(true);");
    writeFileAtomically(target / "ryd.content-script.js", script);
    // Carried over unchanged, so the file the new manifest entry names is sure to be in `target`.
    writeFileAtomically(target / "menu-fixer.js", readFile(source / "menu-fixer.js"));
    // nlohmann keeps an object's keys sorted at every level.
    writeFileAtomically(target / "manifest.json", manifest.dump(2));
    leaveMarker(target, "_mirl_ryd_page_helper_v1");
    return "Return YouTube Dislike's page helper runs as a main-world content script so WebKit startup does "
           "not "
           "wait for a script-tag load event.";
}

std::string applyShazamAdapter(const fs::path& target, const fs::path& source) {
    // In `chrome.tabCapture.capture({audio:!0},e=>{` the second group takes the callback's
    // parameter, here `e`, and the inserted guard tests `!e` before the original body. Reading
    // `lastError` marks the failure as seen, so that it isn't logged as unchecked.
    auto bundle = source / "popup.bundle.js";
    if (fs::file_size(bundle) >= largestAdaptedScript)
        throw PackageError("This Shazam popup exceeds the compatibility adapter's size limit.");
    // Without tab capture the callback gets no stream: the pop-up says so and stops there.
    auto patched =
        replacedWhereOnce(R"((chrome\.tabCapture\.capture\(\{audio:!0\},)([\w$]+)=>\{)", readFile(bundle),
                          "$1$2=>{if(!$2){void chrome.runtime.lastError;"
                          "globalThis.__mirlShazamCaptureUnavailable();return;}");
    // Covers both a script without the call and one with several, since a single guarded call
    // would leave the others as they were.
    if (!patched) throw PackageError("This Shazam package needs a new audio compatibility adapter.");
    writeFileAtomically(target / "popup.bundle.js", *patched);

    std::string page = readFile(target / "popup.html");
    // The page is read from `target`, which may have been patched before; the script's name in it
    // keeps the tags from being inserted twice.
    if (page.find("_mirl_shazam.js") == std::string::npos) {
        auto head = endOfFirstMatchIgnoringCase("<head[^>]*>", page);
        if (!head) throw PackageError("This Shazam package needs a new popup compatibility adapter.");
        // Placed directly after the opening head tag, so this script runs ahead of the page's own
        // scripts further down.
        page.insert(
            *head,
            R"(<link rel="stylesheet" href="_mirl_shazam.css"><script src="_mirl_shazam.js"></script>)");
        writeFileAtomically(target / "popup.html", page);
    }
    nlohmann::json manifest = manifestObjectOf(target);
    if (manifest.contains("devtools_page") && manifest["devtools_page"] == "devtools.html" &&
        !fs::exists(target / "devtools.html")) {
        // Only an entry whose file is absent from the copy is dropped; where the file exists, the
        // manifest isn't rewritten.
        manifest.erase("devtools_page");
        writeFileAtomically(target / "manifest.json", manifest.dump(2));
    }
    // Written on each application, even when the page already names the files, so they follow the
    // resources that mirl carries.
    writeFileAtomically(target / "_mirl_shazam.js", resourceBytes("extensions/_mirl_shazam.js").value_or(""));
    writeFileAtomically(target / "_mirl_shazam.css",
                        resourceBytes("extensions/_mirl_shazam.css").value_or(""));
    leaveMarker(target, "_mirl_shazam_v2");
    return "Shazam history is available. Song recognition requires Chrome's tab audio capture, which mirl "
           "does not "
           "support yet.";
}

std::string applyTampermonkeyAdapter(const fs::path& target, const fs::path& source) {
    auto worker = source / "background.js";
    if (fs::file_size(worker) > largestAdaptedScript)
        throw PackageError("This Tampermonkey worker exceeds the compatibility adapter's size limit.");
    std::string background = readFile(worker);
    // Matches for example `let ab=!0;(async()=>{await null,ab=!1})();` and leaves `let ab=!0;`.
    // The back-reference demands that the variable being reset is the one just declared.
    const char* startup = R"(let ([\w$]+)=!0;\(async\(\)=>\{await null,\1=!1\}\)\(\);)";
    // Captures the listener's parameter, so that the early return put in front of its body can
    // read the event's reason under the right name.
    const char* installed = R"(\.onInstalled\.addListener\(\(([\w$]+)=>\{)";
    // The flag keeps its first value instead of being reset right after start-up.
    auto patched = replacedWhereOnce(startup, background, "let $1=!0;");
    if (!patched) throw PackageError("This Tampermonkey package needs a new startup compatibility adapter.");
    // An "install" event of a restored extension is not a new installation.
    patched = replacedWhereOnce(installed, *patched,
                                ".onInstalled.addListener(($1=>{if($1.reason==='install'&&"
                                "globalThis.__mirlExtensionRestored)return;");
    if (!patched) throw PackageError("This Tampermonkey package needs a new installation lifecycle adapter.");
    // These texts contain the short names of one particular build, and their replacements use the
    // same names. Another build fails the checks below instead of getting code that refers to the
    // wrong variables.
    const std::string rules = "return t.push(i),t},rp=async e=>";
    const std::string priority = "4===e.priority&&o.push(e)";
    const std::string contexts = R"(await ft.getContexts({contextTypes:["OFFSCREEN_DOCUMENT"]}))";
    const std::string noResponse =
        R"(else s(new Error("no response"));if(i){await F(i);const e=Math.random().toString(36).substring(2);)"
        R"(await t({action:"port",details:{id:e}})})";
    // The rules patch calls `KA++`, so the worker must declare that counter and use it for its
    // ids. These two checks, and the exact counts for the texts to be replaced, come before any of
    // those replacements.
    if (countOf(*patched, rules) != 1 || countOf(*patched, priority) != 1 ||
        background.find("let KA,$A") == std::string::npos ||
        background.find("id:KA++") == std::string::npos || countOf(*patched, contexts) != 1 ||
        countOf(*patched, noResponse) != 1)
        throw PackageError("This Tampermonkey package needs a new script URL adapter.");
    // Its pages and scripts name the engine's extension scheme; all four are checked before any
    // is written.
    const std::string chromeScheme = R"("chrome-extension:")";
    const std::string ownScheme = R"("webkit-extension:")";
    // The worker's unpatched text is listed so that the size and scheme checks cover it like the
    // others; it is swapped for the patched text before writing.
    std::vector<std::pair<std::string, std::string>> files{{"background.js", background}};
    for (const char* name : {"extension.js", "content.js", "offscreen.js"})
        files.emplace_back(name, readFile(source / name));
    // Changes the texts in memory only, so a file that fails here leaves `target` untouched.
    for (auto& [name, text] : files) {
        if (text.size() > largestAdaptedScript || text.find(chromeScheme) == std::string::npos)
            throw PackageError("This Tampermonkey package needs a new resource protocol adapter.");
        text = replacedAll(text, chromeScheme, ownScheme);
    }
    // None of the texts replaced below contains the scheme, so the counts taken earlier still
    // hold. Each offset is looked up anew because the replacement before it changes the length.
    std::string worked = replacedAll(*patched, chromeScheme, ownScheme);
    // Its network rules pass the converter, which takes new rule ids from the worker's counter and
    // raises priorities by one.
    worked.replace(worked.find(rules), rules.size(),
                   "return t.push(i),globalThis.__mirlTampermonkeyRules(t,()=>KA++)},rp=async e=>");
    // Rules that had priority 4 come out of the converter with 5, so both values must be
    // recognised here.
    worked.replace(worked.find(priority), priority.size(), "(4===e.priority||5===e.priority)&&o.push(e)");
    // Turns the logged error into text with its message. This changes logging only, so its absence
    // isn't treated as a failure.
    worked = replacedAll(worked, R"(v.error("dNr:",e))", R"(v.error("dNr: "+(e?.message||String(e))))");
    // Keeps the form of an array: one element when the hidden document exists, and none when it
    // doesn't.
    worked.replace(worked.find(contexts), contexts.size(), "(await C.offscreen.hasDocument()?[true]:[])");
    // Setting `i` to 0 before rejecting makes the following `if(i)` skip the port message after a
    // missing response. When that message is sent, a "no response" error from it is ignored and
    // any other is thrown on.
    worked.replace(
        worked.find(noResponse), noResponse.size(),
        R"(else{i=0;s(new Error("no response"))}if(i){await F(i);)"
        R"(const e=Math.random().toString(36).substring(2);await t({action:"port",details:{id:e}}))"
        R"(.catch(error=>{if(error?.message!=="no response")throw error})})");
    // The converter's code goes in front of the worker's in the same file, so it has run before
    // the worker's code begins.
    files[0].second = resourceBytes("extensions/tampermonkey-rules.js").value_or("") + worked;
    for (const auto& [name, text] : files) writeFileAtomically(target / name, text);
    leaveMarker(target, "_mirl_tampermonkey_startup_v4");
    return "Tampermonkey's startup, userscript messaging, hidden document and script-install URL rules use "
           "mirl's WebKit adapter.";
}

// Each marker must be spelled as its adapter writes it; raising an adapter's version means
// changing the name in both places.
std::vector<CompatibilityAdapter> packageAdapters() {
    return {
        {"mnjggcdmjocbbbhaepdhchncahnbgone", "_mirl_sponsorblock_frame_v1", false, applySponsorBlockAdapter},
        {"dbepggeogbaibhgnhhndojpepiihcmeb", "_mirl_vimium_navigation_v1", false, applyVimiumAdapter},
        {"mmioliijnhnoblpgimnlajmefafdfilb", "_mirl_shazam_v2", true, applyShazamAdapter},
        {"gebbhagfogifgggkldgodflihgfeippi", "_mirl_ryd_page_helper_v1", true,
         applyReturnYouTubeDislikeAdapter},
        {tampermonkeyStoreID, "_mirl_tampermonkey_startup_v4", false, applyTampermonkeyAdapter},
    };
}

}  // namespace mirl
