/*
 * Checks how an extension's record becomes the status line and diagnostics a user reads, and how
 * the install question is worded. loadedStatus derives a verdict from the whole record, while the
 * ExtensionRecordEdit functions change a record inside a profile, found by its ID, and adjust its
 * status or the active theme as they go. Diagnostics are plain strings recognised by how they
 * begin, so the prefixes tie the writers of lines to the verdict. Most texts are compared in full,
 * which makes a change of wording a change to these tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/model/Profile.h"

namespace mirl {
namespace {

using Lines = std::vector<std::string>;

TEST(ExtensionStatus, LoadedStatusFirstMatchWins) {
    struct Case {
        const char* name;
        bool theme;
        Lines diagnostics;
        std::optional<std::string> storeID;
        const char* status;
    };
    // Rows that satisfy two rules fix the order: a theme with a WebKit error is still a color
    // theme, and an error outranks a known store ID. The "Previous runtime" row contains the error
    // text but does not begin with it, so it counts as working. In the last row the verdict keeps
    // "uses chrome.tts" and drops the rest of the line.
    const Case cases[] = {
        {"theme", true, {"WebKit error: x [d:1]"}, {}, "installed · color theme"},
        {"WebKit error",
         false,
         {"note", "WebKit error: x [d:1]"},
         shazamStoreID,
         "installed · runtime errors · see diagnostics"},
        {"background error",
         false,
         {"Background error: boom"},
         {},
         "installed · runtime errors · see diagnostics"},
        {"earlier runtime", false, {"Previous runtime · WebKit error: x [d:1]"}, {}, "installed · works"},
        {"Shazam", false, {}, shazamStoreID, "installed · song recognition unavailable"},
        {"Tampermonkey", false, {}, tampermonkeyStoreID, "installed · compatibility adapter"},
        {"other", false, {}, std::string(32, 'a'), "installed · works"},
        {"seen lacking",
         false,
         {"uses chrome.tts, which mirl doesn’t offer"},
         {},
         "installed · may not work: uses chrome.tts"},
    };
    for (const auto& c : cases) {
        // Fields a row doesn't set keep their defaults, so a new record is needed for each case.
        InstalledExtension record;
        record.isTheme = c.theme;
        record.diagnostics = c.diagnostics;
        record.storeID = c.storeID;
        EXPECT_EQ(loadedStatus(record), c.status) << c.name;
    }
}

// The verdict on what an extension asks for: what mirl lacks of it, named once each, in the
// order of its permissions and then of what its pages were seen calling.
TEST(ExtensionStatus, TheVerdictNamesWhatMirlLacks) {
    struct Case {
        const char* name;
        Lines permissions;
        Lines diagnostics;
        const char* status;
    };
    // In "seen once" the permission gives "tts", so the chrome.tts line adds nothing;
    // chrome.webRequest and chrome.gcm follow in line order, and "note" is ignored. Names from
    // permissions stand bare, while names from diagnostics keep their "chrome." prefix. A served
    // permission such as webRequest is not named, yet a line saying its namespace was missing
    // still is.
    const Case cases[] = {
        {"served",
         {"alarms", "contextMenus", "storage", "tabs", "privacy", "cookies", "webNavigation", "history",
          "bookmarks"},
         {},
         "installed · works"},
        // The windows' tab groups are served.
        {"grouping", {"tabs", "tabGroups"}, {}, "installed · works"},
        // uBlock Origin's and Privacy Badger's request filter is served.
        {"blocking", {"alarms", "webRequest", "webRequestBlocking", "storage"}, {}, "installed · works"},
        // KeePassXC-Browser's.
        {"several",
         {"activeTab", "contextMenus", "nativeMessaging", "notifications", "storage", "webRequest",
          "webRequestBlocking"},
         {},
         "installed · may not work: uses native messaging"},
        {"served over the browsing state", {"sessions", "topSites", "search"}, {}, "installed · works"},
        {"seen once",
         {"tts"},
         {"uses chrome.tts, which mirl doesn’t offer",
          "uses chrome.webRequest, which mirl doesn’t offer", "uses chrome.gcm, which mirl doesn’t offer",
          "note"},
         "installed · may not work: uses tts, chrome.webRequest, chrome.gcm"},
        {"seen, named",
         {"gcm"},
         {"uses chrome.gcm, which mirl doesn’t offer"},
         "installed · may not work: uses gcm"},
    };
    for (const auto& c : cases) {
        InstalledExtension record;
        record.permissions = c.permissions;
        record.diagnostics = c.diagnostics;
        EXPECT_EQ(loadedStatus(record), c.status) << c.name;
    }
}

TEST(ExtensionStatus, KeepsTheNewestFiveWebKitErrorsAfterOtherLines) {
    // Carries what was already reported from one merge to the next; the lines alone don't decide
    // what is new.
    ExtensionErrorDiagnostics seen;
    Lines diagnostics = {"WebKit error: a", "note"};
    // "a" is in the old lines but not yet in seen, so it counts as new. Its old line is replaced
    // by one at its new place, after "b", and "note" moves ahead of the errors.
    auto merged = mergedContextErrors(diagnostics, {"WebKit error: b", "WebKit error: a"}, seen);
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, (Lines{"note", "WebKit error: b", "WebKit error: a"}));
    // An empty result means there is nothing new to store, so the caller can leave the record as
    // it is.
    EXPECT_FALSE(mergedContextErrors(*merged, {"WebKit error: b"}, seen)) << "already reported";
    // Two kept errors and four new ones make six, so the oldest, "b", drops out. "note" is not an
    // error and takes none of the five places.
    merged = mergedContextErrors(
        *merged, {"WebKit error: c", "WebKit error: d", "WebKit error: e", "WebKit error: f"}, seen);
    EXPECT_EQ(*merged, (Lines{"note", "WebKit error: a", "WebKit error: c", "WebKit error: d",
                              "WebKit error: e", "WebKit error: f"}));

    // The memory itself is bounded: after 128 different errors a further one is refused, even
    // though the lines passed in are empty.
    ExtensionErrorDiagnostics full;
    Lines many;
    for (int i = 0; i < 128; ++i) many.push_back("WebKit error: " + std::to_string(i));
    mergedContextErrors({}, many, full);
    EXPECT_FALSE(mergedContextErrors({}, {"WebKit error: the 129th"}, full));

    // Only the message is cut, from 600 characters to 512; the domain and code are added
    // afterwards and so survive a long text.
    EXPECT_EQ(webKitErrorLine(std::string(600, 'x'), "WKWebExtensionErrorDomain", 3),
              "WebKit error: " + std::string(512, 'x') + " [WKWebExtensionErrorDomain:3]");
}

TEST(ExtensionStatus, TakesAtMostFiveBackgroundErrors) {
    // Text made only of white space counts as empty.
    EXPECT_FALSE(acceptsBackgroundError({}, " \n"));
    EXPECT_TRUE(acceptsBackgroundError({}, "boom"));
    // The bare text is matched against the stored line, which carries the prefix.
    EXPECT_FALSE(acceptsBackgroundError({"Background error: boom"}, "boom"));
    // Five equal lines still fill the limit: lines are counted, not different texts.
    Lines five(5, "Background error: old");
    EXPECT_FALSE(acceptsBackgroundError(five, "new"));
    // The text goes in untrimmed, hence the two spaces after the colon.
    EXPECT_EQ(backgroundErrorLine(" x "), "Background error:  x ");
}

// What an extension's pages report: a thrown error as a background error (five at most), a
// missing namespace once as its own line (twenty at most); a text that names no namespace, or
// a report of another kind, adds nothing.
TEST(ExtensionStatus, RuntimeReportsBecomeLinesWithinTheirLimits) {
    Profile profile;
    InstalledExtension record;
    record.status = ExtensionStatus::works;
    // The profile holds a copy of the record. From here on the local one only supplies the ID, and
    // results must be read from the profile.
    profile.extensions = {record};
    // Diagnostics may be absent altogether, which reads as no lines. Each call returns a fresh
    // copy, so an earlier result can serve as a snapshot.
    auto lines = [&] { return profile.extensions[0].diagnostics.value_or(Lines{}); };
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "missing", "webRequest");
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "missing", "webRequest");
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "missing", "system.cpu");
    // Names refused as namespaces: empty, with a space or line break, starting or ending with a
    // dot, with markup, or too long at 65 letters. "system.cpu" above shows that a dot between two
    // parts is fine.
    const std::string oddNames[] = {
        "", "web Request", "a\nb", ".x", "<b>", "chrome.tabs.", std::string(65, 'a')};
    for (const auto& text : oddNames)
        ExtensionRecordEdit::addRuntimeReport(profile, record.id, "missing", text);
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "other", "webNavigation");
    EXPECT_EQ(lines(), (Lines{"uses chrome.webRequest, which mirl doesn’t offer",
                              "uses chrome.system.cpu, which mirl doesn’t offer"}));
    // The verdict names what the pages were seen calling.
    EXPECT_EQ(profile.extensions[0].status,
              "installed · may not work: uses chrome.webRequest, chrome.system.cpu");

    // A runtime error outranks missing namespaces, so the verdict changes although both earlier
    // lines stay.
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "error", "Uncaught Error: boom");
    EXPECT_EQ(lines().back(), "Background error: Uncaught Error: boom");
    EXPECT_EQ(profile.extensions[0].status, ExtensionStatus::runtimeErrors);
    // One error and two missing lines are already there, so of thirty more each only four errors
    // and eighteen missing names find room. Alternating the kinds shows that neither limit uses up
    // the other's.
    for (int i = 0; i < 30; ++i) {
        ExtensionRecordEdit::addRuntimeReport(profile, record.id, "error", "e" + std::to_string(i));
        ExtensionRecordEdit::addRuntimeReport(profile, record.id, "missing", "n" + std::to_string(i));
    }
    // Taken before the report for an unknown ID, to compare with what is there afterwards.
    auto all = lines();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const auto& l) { return l.starts_with("Background error: "); }),
              5);
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const auto& l) { return l.starts_with("uses chrome."); }),
        static_cast<long>(maximumMissingAPILines));
    // An unknown record changes nothing.
    ExtensionRecordEdit::addRuntimeReport(profile, Uuid::make(), "missing", "alarms");
    EXPECT_EQ(lines(), all);
}

// A function or event an extension used that mirl lacks (a Firefox-only member such as
// proxy.onRequest, or a namespace mirl lists as unavailable) joins what the verdict of a working
// extension names, after what its permissions lack; another verdict stays.
TEST(ExtensionStatus, AMissingFunctionOrEventJoinsTheVerdict) {
    struct Case {
        const char* name;
        // The status before the reports. It is set by hand, so a row can begin from a verdict that
        // loadedStatus would not give for the same record.
        const char* status;
        Lines permissions;
        Lines reported;
        const char* verdict;
    };
    // The second row reports proxy.onRequest twice and tts once: the repeat is dropped and the
    // rest join after "native messaging" in order of arrival. In the third, the permission has
    // already put "tts" in the verdict, so "chrome.tts" is not added beside it.
    const Case cases[] = {
        {"a Firefox-only event", ExtensionStatus::works, {"proxy"}, {"proxy.onRequest"},
         "installed · may not work: uses chrome.proxy.onRequest"},
        {"after what the permissions lack", "installed · may not work: uses native messaging",
         {"nativeMessaging", "proxy"}, {"proxy.onRequest", "proxy.onRequest", "tts"},
         "installed · may not work: uses native messaging, chrome.proxy.onRequest, chrome.tts"},
        {"a namespace its permission already names", "installed · may not work: uses tts", {"tts"},
         {"tts"}, "installed · may not work: uses tts"},
        {"turned off", ExtensionStatus::disabled, {"proxy"}, {"proxy.onRequest"}, ExtensionStatus::disabled},
        {"with runtime errors", ExtensionStatus::runtimeErrors, {"proxy"}, {"proxy.onRequest"},
         ExtensionStatus::runtimeErrors},
    };
    for (const auto& c : cases) {
        Profile profile;
        InstalledExtension record;
        record.status = c.status;
        record.permissions = c.permissions;
        profile.extensions = {record};
        // The reports go in one at a time, so each builds on the status the one before it left.
        for (const auto& text : c.reported)
            ExtensionRecordEdit::addRuntimeReport(profile, record.id, "missing", text);
        EXPECT_EQ(profile.extensions[0].status, c.verdict) << c.name;
        // The lines stay: loaded again, a working extension's verdict names the same.
        if (std::string_view(c.status).starts_with("installed · may not work") ||
            std::string_view(c.status) == ExtensionStatus::works)
            EXPECT_EQ(loadedStatus(profile.extensions[0]), c.verdict) << c.name;
    }
}

// What became of an extension's request rules: each line once, twenty at most, the status kept.
TEST(ExtensionStatus, RequestRuleReportsBecomeLinesWithinTheirLimit) {
    Profile profile;
    InstalledExtension record;
    record.status = ExtensionStatus::works;
    profile.extensions = {record};
    auto lines = [&] { return profile.extensions[0].diagnostics.value_or(Lines{}); };
    // The caller passes bare text and the "Request rules: " prefix is added on the way in. The
    // repeat below is recognised in spite of it.
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "rule", "dynamic rule 4 is not applied: why");
    ExtensionRecordEdit::addRuntimeReport(profile, record.id, "rule", "dynamic rule 4 is not applied: why");
    EXPECT_EQ(lines(), (Lines{"Request rules: dynamic rule 4 is not applied: why"}));
    EXPECT_EQ(profile.extensions[0].status, ExtensionStatus::works);
    // One rule line is already kept, so nineteen of these thirty fit under the limit of twenty.
    for (int i = 0; i < 30; ++i)
        ExtensionRecordEdit::addRuntimeReport(profile, record.id, "rule", "rule " + std::to_string(i));
    auto all = lines();
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const auto& l) { return l.starts_with(requestRuleLinePrefix); }),
              static_cast<long>(maximumRequestRuleLines));
}

TEST(ExtensionStatus, RecordEditsKeepTheActiveTheme) {
    Profile profile;
    // Both records share this one theme, so only their IDs can tell which is active.
    ExtensionColorTheme red{{{"frame", ProfileColor{0, 0.5, 1.0, 0.0, 0.0}}}};
    InstalledExtension first, second;
    first.colorTheme = red;
    ExtensionRecordEdit::addInstalledRecord(profile, first);
    EXPECT_EQ(profile.activeThemeID, first.id);
    second.colorTheme = red;
    ExtensionRecordEdit::addInstalledRecord(profile, second);
    EXPECT_EQ(profile.activeThemeID, second.id) << "a newly installed theme replaces the active one";
    // Giving a theme to a record already in the profile is a refresh, not an installation, and so
    // leaves the user's current choice alone.
    ExtensionRecordEdit::markAsTheme(profile, first.id, red);
    EXPECT_EQ(profile.activeThemeID, second.id) << "a refreshed record never replaces it";

    // Turning off the active theme leaves none active; it does not fall back to the first
    // extension, which still has one.
    ExtensionRecordEdit::setEnabled(profile, second.id, false, "installed · disabled");
    EXPECT_FALSE(profile.activeThemeID);
    ExtensionRecordEdit::setEnabled(profile, first.id, true, "installed · color theme");
    EXPECT_EQ(profile.activeThemeID, first.id);
    // Turning a theme on makes it active even while another one is, so the last enabled wins.
    ExtensionRecordEdit::setEnabled(profile, second.id, true, "installed · color theme");
    EXPECT_EQ(profile.activeThemeID, second.id);

    ExtensionRecordEdit::setColorTheme(profile, first.id, std::nullopt);
    EXPECT_EQ(profile.activeThemeID, second.id) << "another extension's theme stays";
    // Removing the active extension must clear the ID too, or it would point at a record that is
    // gone. The first record is now at index 0, where the checks below read it.
    ExtensionRecordEdit::remove(profile, second.id);
    EXPECT_FALSE(profile.activeThemeID);
    EXPECT_EQ(profile.extensions.size(), 1u);

    // The three ways to add differ on repeats: addNewLines skips the second "a", addLineIfAbsent
    // skips "b", and addLine appends it regardless, giving a, b, b.
    ExtensionRecordEdit::addNewLines(profile, first.id, {"a", "b", "a"});
    ExtensionRecordEdit::addLineIfAbsent(profile, first.id, "b");
    ExtensionRecordEdit::addLine(profile, first.id, "b");
    EXPECT_EQ(profile.extensions[0].diagnostics, (Lines{"a", "b", "b"}));
    // Set directly, to give the record a disabled state without going through setEnabled.
    profile.extensions[0].enabled = false;
    profile.extensions[0].status = "installed · disabled";
    ExtensionRecordEdit::setRuntimeDiagnostics(profile, first.id, {"WebKit error: x"});
    EXPECT_EQ(profile.extensions[0].status, "installed · disabled") << "a disabled record keeps its status";
    // A background error does replace the status here, unlike the WebKit errors set just before.
    ExtensionRecordEdit::addBackgroundError(profile, first.id, "Background error: y");
    EXPECT_EQ(profile.extensions[0].status, "installed · runtime errors · see diagnostics");
    // An ID that matches no record must be tolerated; the call only has to return.
    ExtensionRecordEdit::addLine(profile, Uuid::make(), "nobody");
}

TEST(ExtensionStatus, DropsOnlyTheHarmlessShazamNotes) {
    // Near misses sit beside the harmless notes: another missing page, and the function name
    // without its full message. Both must survive, so matching on part of a note would drop too
    // much.
    Lines notes = {"Unable to find devtools.html", "Unable to find popup.html",
                   "createMediaStreamSource: argument must be an instance of MediaStream",
                   "createMediaStreamSource"};
    removeHarmlessShazamNotes(notes);
    EXPECT_EQ(notes, (Lines{"Unable to find popup.html", "createMediaStreamSource"}));
}

TEST(InstallConfirmation, ListsPermissionsAndWebsites) {
    auto confirmation =
        installConfirmation("Reader", "Work", {"storage", "tabs"},
                            {"<all_urls>", "https://*.example.com/*", "*://a.test/x/*"}, false);
    EXPECT_EQ(confirmation.message, "install Reader in Work?");
    EXPECT_EQ(
        confirmation.detail,
        "requested permissions: save extension settings and data\nread open tab titles and addresses\n\n"
        "website access:\nread and change data on all websites\nread and change data on *.example.com\n"
        "read and change data on a.test/x\n\n"
        "Compatibility is checked after installation. Extensions cannot launch other apps.");
    EXPECT_EQ(confirmation.buttons, (Lines{"install", "cancel"}));
    // Empty lists still print their headings with "none", so the user sees that nothing is asked
    // for.
    EXPECT_EQ(installConfirmation("Bare", "Home", {}, {}, false).detail,
              "requested permissions: none\n\nwebsite access:\nnone\n\n"
              "Compatibility is checked after installation. Extensions cannot launch other apps.");
    // A theme gets its own text in place of the permission and website sections, even with both
    // lists empty.
    EXPECT_EQ(
        installConfirmation("Ocean", "Home", {}, {}, true).detail,
        "applies this theme's solid colors to mirl in this profile. theme images and image tints are not "
        "supported. website colors are controlled by each website or its extensions.");
    // A wildcard for both scheme and host means the same as <all_urls> and reads the same.
    EXPECT_EQ(hostAccessLine("*://*/*"), "read and change data on all websites");
    EXPECT_EQ(hostAccessLine("http://x.test/*"), "read and change data on x.test");
}

}  // namespace
}  // namespace mirl
