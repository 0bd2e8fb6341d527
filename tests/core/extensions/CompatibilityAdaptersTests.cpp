/*
 * Runs the extension adapters on small made-up packages in temporary folders and compares the
 * files they leave behind. An adapter takes the target folder first and the source folder second;
 * some tests pass one folder as both, which makes it patch in place. failureText runs the call and
 * gives back either the refusal's message or "(no error)", so accepted and refused packages can
 * share one table. Besides the patched files, the tests look for the _mirl_ marker file that a
 * successful run leaves. One test goes through rewritePackageForWebKit instead, to check how an
 * adapter is chosen.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ExtensionTestFiles.h"
#include "core/extensions/CompatibilityAdapters.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* sponsorBlock = "mnjggcdmjocbbbhaepdhchncahnbgone";

// SponsorBlock's pop-up message to the active tab gains the top frame, once; a package with
// another shape is refused and left as it was.
TEST(CompatibilityAdapters, SponsorBlockTargetsTheTopFrame) {
    const std::string call = "chrome.tabs.sendMessage(t[0].id,m,cb)";
    // outcome has two readings: the whole patched popup when the adapter succeeds, the refusal's
    // message when it doesn't.
    struct Case {
        std::string popup;
        const char* outcome;
    };
    // Only the first popup has exactly one call of the expected form. The others have it twice,
    // have t.id in place of t[0].id, or have one good call followed by 2,000,000 spaces. That last
    // popup is 2,000,037 bytes long, so its size alone gets it refused, with the same message as a
    // wrong shape.
    const Case cases[] = {
        {"a();" + call + ";b();", "a();chrome.tabs.sendMessage(t[0].id,m,{frameId:0},cb);b();"},
        {call + ";" + call, "This SponsorBlock package needs a new popup/frame compatibility adapter."},
        {"chrome.tabs.sendMessage(t.id,m,cb)",
         "This SponsorBlock package needs a new popup/frame compatibility adapter."},
        {call + std::string(2'000'000, ' '),
         "This SponsorBlock package needs a new popup/frame compatibility adapter."},
    };
    for (const auto& c : cases) {
        TempDir source, target;
        writeTestFile(source / "js" / "popup.js", c.popup);
        std::string note;
        // The note comes out through the captured variable, because failureText's own result is
        // the failure text. On a refusal the note stays empty.
        std::string failure =
            failureText([&] { note = applySponsorBlockAdapter(target.path(), source.path()); });
        // The branch follows what happened, not what the case wanted, and still catches a
        // mismatch: a popup accepted by mistake would have its contents compared with a refusal
        // message and fail.
        if (failure == "(no error)") {
            EXPECT_EQ(fileContents(target / "js" / "popup.js"), c.outcome);
            EXPECT_EQ(fileContents(target / "_mirl_sponsorblock_frame_v1"), "1");
            EXPECT_TRUE(note.starts_with("SponsorBlock popup controls target the main player frame"));
        } else {
            // Only the first 80 characters are printed, or the padded case would put two million
            // spaces in the log.
            EXPECT_EQ(failure, c.outcome) << c.popup.substr(0, 80);
            EXPECT_FALSE(fs::exists(target / "_mirl_sponsorblock_frame_v1"));
            EXPECT_FALSE(fs::exists(target / "js" / "popup.js"));
        }
    }
}

// Vimium hears address changes through tab updates; 2,000,000 bytes is the most it takes.
TEST(CompatibilityAdapters, VimiumFollowsTabUpdates) {
    const std::string history = "chrome.webNavigation.onHistoryStateUpdated.addListener(onURLChange);";
    const std::string fragment = "chrome.webNavigation.onReferenceFragmentUpdated.addListener(onURLChange);";
    // The accepted shape: each of the two navigation listeners exactly once.
    const std::string body = history + "\n" + fragment + "\n";
    const std::string size = "This Vimium background script exceeds the compatibility adapter's size limit.";
    const std::string shape = "This Vimium package needs a new navigation compatibility adapter.";
    struct Case {
        std::string script;
        std::string failure;
    };
    // The padding puts the script exactly on the limit and then one byte over it, with the
    // listeners intact, so the second case can fail for size only. The last two are short and fail
    // for shape: one lacks the fragment listener, the other has it twice.
    const Case cases[] = {
        {body + std::string(2'000'000 - body.size(), ' '), ""},
        {body + std::string(2'000'001 - body.size(), ' '), size},
        {history + "\n", shape},
        {body + fragment, shape},
    };
    for (const auto& c : cases) {
        TempDir source, target;
        writeTestFile(source / "background_scripts" / "main.js", c.script);
        std::string failure = failureText([&] { applyVimiumAdapter(target.path(), source.path()); });
        if (c.failure.empty()) {
            EXPECT_EQ(failure, "(no error)");
            auto patched = fileContents(target / "background_scripts" / "main.js");
            // Tab updates also report things like loading state, and changes.url is set only when
            // the address changed, hence the test before the call. The handler is given the tabId
            // and frameId it would read from a navigation event, with 0 for the top frame.
            EXPECT_TRUE(
                patched.starts_with("chrome.tabs.onUpdated.addListener((tabId, changes) => { if "
                                    "(changes.url) onURLChange({tabId, frameId: 0}); });\n\n"));
            EXPECT_EQ(patched.find("webNavigation"), std::string::npos);
            EXPECT_TRUE(fs::exists(target / "_mirl_vimium_navigation_v1"));
        } else {
            // Prints the length, not the script: 2000001 marks the oversized case and a small
            // number the misshapen ones.
            EXPECT_EQ(failure, c.failure) << c.script.size();
        }
    }
}

// Return YouTube Dislike's page helper becomes a main-world content script at the front, once
// however often the adapter runs, with the matching rules of the script it serves.
TEST(CompatibilityAdapters, ReturnYouTubeDislikeRunsItsHelperInThePage) {
    TempDir source, target;
    writeTestFile(source / "ryd.content-script.js",
                  "a();const pageWorldHelpersReady = injectPageWorldHelpers();b();");
    // The length is given because the text has a zero byte inside. Without it the string would end
    // after "fix", and the test couldn't show that the helper is copied byte for byte.
    writeTestFile(source / "menu-fixer.js", std::string("fix\0me", 6));
    // The manifest exists only in the target, so that is the copy the adapter must edit. Both
    // entries match the same pages, so the one to take the rules from can be told only by its js
    // list.
    writeTestFile(target / "manifest.json", R"({"name": "ryd", "content_scripts": [
        {"matches": ["https://www.youtube.com/*"], "js": ["other.js"], "world": "MAIN"},
        {"matches": ["https://www.youtube.com/*"], "js": ["ryd.content-script.js"], "all_frames": true,
         "run_at": "document_idle"}]})");
    // The second run reads the same untouched source but meets a manifest that already has the
    // helper's entry.
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(failureText([&] { applyReturnYouTubeDislikeAdapter(target.path(), source.path()); }),
                  "(no error)");
    auto manifest = nlohmann::json::parse(fileContents(target / "manifest.json"));
    const auto& scripts = manifest["content_scripts"];
    // Two original entries plus one helper make 3; a second insertion would make 4. It is an
    // ASSERT because the lines below index into the array.
    ASSERT_EQ(scripts.size(), 3u);
    // nlohmann::json sorts object keys, so this text doesn't depend on the order in which the
    // adapter sets them. matches and all_frames come from the served script's entry, while run_at
    // becomes document_start in place of its document_idle.
    EXPECT_EQ(
        scripts[0].dump(),
        R"({"all_frames":true,"js":["menu-fixer.js"],"matches":["https://www.youtube.com/*"],"run_at":"document_start","world":"MAIN"})");
    EXPECT_EQ(scripts[1]["js"][0], "other.js");
    EXPECT_EQ(fileContents(target / "ryd.content-script.js"),
              "a();const pageWorldHelpersReady = Promise.resolve(true);b();");
    EXPECT_EQ(fileContents(target / "menu-fixer.js"), std::string("fix\0me", 6));
    EXPECT_TRUE(fs::exists(target / "_mirl_ryd_page_helper_v1"));

    // The variable is there but is assigned from another call, so there is no injection to
    // replace.
    TempDir unshaped;
    writeTestFile(unshaped / "ryd.content-script.js", "const pageWorldHelpersReady = somethingElse();");
    writeTestFile(unshaped / "menu-fixer.js", "");
    EXPECT_EQ(failureText([&] { applyReturnYouTubeDislikeAdapter(unshaped.path(), unshaped.path()); }),
              "This Return YouTube Dislike package needs a new page-helper adapter.");
    // The script has the right shape here, but its only manifest entry already runs in the main
    // world. That entry doesn't count as the one to serve, and the refusal names the content
    // script instead of the helper.
    TempDir mainOnly;
    writeTestFile(mainOnly / "ryd.content-script.js",
                  "const pageWorldHelpersReady = injectPageWorldHelpers();");
    writeTestFile(mainOnly / "menu-fixer.js", "");
    writeTestFile(mainOnly / "manifest.json", R"({"content_scripts": [
        {"matches": ["https://www.youtube.com/*"], "js": ["ryd.content-script.js"], "world": "MAIN"}]})");
    EXPECT_EQ(failureText([&] { applyReturnYouTubeDislikeAdapter(mainOnly.path(), mainOnly.path()); }),
              "This Return YouTube Dislike package needs a new content-script adapter.");
}

// Shazam's pop-up says that song recognition needs tab capture when no stream comes; its page
// takes the notice once, and a devtools page that isn't there leaves the manifest.
TEST(CompatibilityAdapters, ShazamExplainsTheMissingTabCapture) {
    const std::string capture = "chrome.tabCapture.capture({audio:!0},s=>{use(s)})";
    TempDir folder;
    writeTestFile(folder / "popup.bundle.js", capture);
    // The upper-case tag with an attribute checks that the head is found whatever its case and
    // that the insertion goes after the whole opening tag.
    writeTestFile(folder / "popup.html",
                  "<!DOCTYPE html><HEAD lang=x><title>Shazam</title></HEAD><body></body>");
    writeTestFile(folder / "manifest.json", R"({"name": "Shazam", "devtools_page": "devtools.html"})");
    for (int run = 0; run < 2; ++run) {
        // The bundle is put back before each run because the adapter patches it in place. The page
        // and the manifest keep the first run's changes, so the second run meets a page that
        // already has the notice and a manifest without devtools_page.
        writeTestFile(folder / "popup.bundle.js", capture);
        EXPECT_EQ(failureText([&] { applyShazamAdapter(folder.path(), folder.path()); }), "(no error)");
    }
    // The check comes before use(s), so the package's own code doesn't run without a stream.
    // Reading lastError inside the callback marks the error as handled.
    EXPECT_EQ(fileContents(folder / "popup.bundle.js"),
              "chrome.tabCapture.capture({audio:!0},s=>{if(!s){void chrome.runtime.lastError;"
              "globalThis.__mirlShazamCaptureUnavailable();return;}use(s)})");
    EXPECT_EQ(fileContents(folder / "popup.html"),
              "<!DOCTYPE html><HEAD lang=x><link rel=\"stylesheet\" href=\"_mirl_shazam.css\"><script "
              "src=\"_mirl_shazam.js\"></script><title>Shazam</title></HEAD><body></body>");
    // devtools.html was never written to the folder, so the key that names it has to go.
    EXPECT_FALSE(nlohmann::json::parse(fileContents(folder / "manifest.json")).contains("devtools_page"));
    EXPECT_NE(fileContents(folder / "_mirl_shazam.js").find("Song recognition isn’t available in mirl yet."),
              std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "_mirl_shazam.css"));
    EXPECT_TRUE(fs::exists(folder / "_mirl_shazam_v2"));

    struct Case {
        std::string bundle;
        const char* page;
        const char* failure;
    };
    // The limit is one byte tighter than Vimium's: 1,999,999 bytes pass and 2,000,000 are refused.
    // The other two cases have a second capture call and a page without a head.
    const Case cases[] = {
        {capture + std::string(1'999'999 - capture.size(), ' '), "<head>", "(no error)"},
        {capture + std::string(2'000'000 - capture.size(), ' '), "<head>",
         "This Shazam popup exceeds the compatibility adapter's size limit."},
        {capture + capture, "<head>", "This Shazam package needs a new audio compatibility adapter."},
        {capture, "<body></body>", "This Shazam package needs a new popup compatibility adapter."},
    };
    for (const auto& c : cases) {
        TempDir other;
        writeTestFile(other / "popup.bundle.js", c.bundle);
        writeTestFile(other / "popup.html", c.page);
        // An empty manifest has no devtools_page to remove, which must not count as a failure.
        writeTestFile(other / "manifest.json", "{}");
        EXPECT_EQ(failureText([&] { applyShazamAdapter(other.path(), other.path()); }), c.failure)
            << c.bundle.size();
        // The marker must exist exactly when the run succeeded. The std::string makes this a
        // comparison of text, not of pointers.
        EXPECT_EQ(fs::exists(other / "_mirl_shazam_v2"), std::string(c.failure) == "(no error)");
    }
}

// The rewriting picks an adapter by the store identifier alone and keeps its note.
TEST(CompatibilityAdapters, TheRewritingPicksThemByStoreIdentifier) {
    // The known identifier, an unrelated one and none at all. The package is the same each time,
    // with SponsorBlock's name and a popup that would fit the adapter, so nothing but the
    // identifier can make the difference.
    for (auto storeID :
         {std::optional<std::string>(sponsorBlock),
          std::optional<std::string>("abcdefghijklmnopabcdefghijklmnop"), std::optional<std::string>()}) {
        TempDir folder;
        writeTestFile(folder / "manifest.json",
                      R"({"manifest_version": 3, "name": "SponsorBlock", "version": "1"})");
        writeTestFile(folder / "js" / "popup.js", "chrome.tabs.sendMessage(t[0].id,m,cb)");
        auto notes = rewritePackageForWebKit(folder.path(), storeID);
        bool adapted = storeID == std::optional<std::string>(sponsorBlock);
        EXPECT_EQ(fs::exists(folder / "_mirl_sponsorblock_frame_v1"), adapted) << storeID.value_or("none");
        // Searches all the notes, since the rewriting may return others beside the adapter's.
        EXPECT_EQ(std::any_of(notes.begin(), notes.end(),
                              [](const std::string& note) { return note.starts_with("SponsorBlock popup"); }),
                  adapted);
    }
}

// Tampermonkey's worker in the shape its adapter was written for, and its three pages.
void writeTampermonkey(const fs::path& source) {
    // Each fragment here is the starting point of a patch expected in the next test, and the
    // refusal test edits some of them by exact text. Change a fragment in all of these places
    // together.
    writeTestFile(
        source / "background.js",
        "let KA,$A;let r=!0;(async()=>{await null,r=!1})();"
        "chrome.runtime.onInstalled.addListener((d=>{go(d)}));"
        "const u=\"chrome-extension:\";function q(t,i){return t.push(i),t},rp=async e=>e;"
        "x.filter(e=>4===e.priority&&o.push(e));y={id:KA++};v.error(\"dNr:\",e);"
        "const c=await ft.getContexts({contextTypes:[\"OFFSCREEN_DOCUMENT\"]});"
        "if(a)z();else s(new Error(\"no response\"));if(i){await F(i);"
        "const e=Math.random().toString(36).substring(2);await t({action:\"port\",details:{id:e}})}");
    // The file name after the scheme check makes the three pages differ, so a mix-up between them
    // would show.
    for (const char* page : {"extension.js", "content.js", "offscreen.js"})
        writeTestFile(source / page, std::string("location.protocol===\"chrome-extension:\"&&") + page);
}

// Tampermonkey keeps its start-up flag, ignores a restored extension's "install", passes its
// rules through the converter and names the engine's scheme in all four files.
TEST(CompatibilityAdapters, TampermonkeyIsPatchedWhereItsCodeIsExactlyAsExpected) {
    TempDir source, target;
    writeTampermonkey(source.path());
    std::string note = applyTampermonkeyAdapter(target.path(), source.path());
    EXPECT_TRUE(note.starts_with("Tampermonkey's startup, userscript messaging"));
    EXPECT_EQ(fileContents(target / "_mirl_tampermonkey_startup_v4"), "1");
    std::string worker = fileContents(target / "background.js");
    EXPECT_TRUE(worker.starts_with("// Tampermonkey's network rules"));
    // The first piece shows that the async block that cleared r is gone, so the flag stays !0. The
    // rule converter draws its numbers from KA, the counter the worker itself uses for ids, so the
    // two don't hand out the same one. hasDocument gives a yes or no, which is turned into a list
    // of one or none to stand in for the getContexts result. The added catch swallows only "no
    // response" and throws other errors on.
    for (const char* patched :
         {"let r=!0;chrome",
          ".onInstalled.addListener((d=>{if(d.reason==='install'&&globalThis.__mirlExtensionRestored)return;"
          "go(d)",
          "globalThis.__mirlTampermonkeyRules(t,()=>KA++)},rp=async e=>",
          "(4===e.priority||5===e.priority)&&o.push(e)", "v.error(\"dNr: \"+(e?.message||String(e)))",
          "(await C.offscreen.hasDocument()?[true]:[])", "else{i=0;s(new Error(\"no response\"))}",
          ".catch(error=>{if(error?.message!==\"no response\")throw error})}",
          "const u=\"webkit-extension:\""})
        EXPECT_NE(worker.find(patched), std::string::npos) << patched;
    EXPECT_EQ(worker.find("chrome-extension:"), std::string::npos);
    EXPECT_EQ(fileContents(target / "offscreen.js"),
              "location.protocol===\"webkit-extension:\"&&offscreen.js");
}

// Each case spoils one detail of a package that otherwise fits. A fault in offscreen.js must stop
// the worker from being written too, so a package is patched whole or not at all.
TEST(CompatibilityAdapters, TampermonkeyOfAnotherShapeIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string file;
        std::string from;
        std::string to;
        const char* refusal;
    };
    // The third and fourth cases break different fragments but share the script URL message. In
    // the offscreen case only the quotes change, which is enough for a refusal. The last keeps
    // every fragment and goes over the limit through padding alone.
    const Case cases[] = {
        {"background.js", "let r=!0;", "let r=!1;",
         "This Tampermonkey package needs a new startup compatibility adapter."},
        {"background.js", ".onInstalled.addListener((d=>{", ".onInstalled.addListener(d=>{",
         "This Tampermonkey package needs a new installation lifecycle adapter."},
        {"background.js", "id:KA++", "id:KB++", "This Tampermonkey package needs a new script URL adapter."},
        {"background.js", "else s(new Error", "else t(new Error",
         "This Tampermonkey package needs a new script URL adapter."},
        {"offscreen.js", "\"chrome-extension:\"", "'chrome-extension:'",
         "This Tampermonkey package needs a new resource protocol adapter."},
        {"background.js", "let KA,$A;", "let KA,$A;" + std::string(2'000'000, ' '),
         "This Tampermonkey worker exceeds the compatibility adapter's size limit."},
    };
    for (const auto& c : cases) {
        TempDir source, target;
        writeTampermonkey(source.path());
        std::string text = fileContents(source / c.file);
        // from must occur in the file as writeTampermonkey wrote it: otherwise find gives npos and
        // replace throws. Only the first occurrence is changed.
        text.replace(text.find(c.from), c.from.size(), c.to);
        writeTestFile(source / c.file, text);
        EXPECT_EQ(failureText([&] { applyTampermonkeyAdapter(target.path(), source.path()); }), c.refusal)
            << c.to;
        // Looks at the whole folder, so a stray file or marker of any name would fail the case.
        EXPECT_TRUE(fs::is_empty(target.path())) << c.to;
    }
}

}  // namespace
}  // namespace mirl
