/*
 * Checks what a command-line argument turns into: a URL to open or the text of a refusal, and for
 * a launcher's option a menu command. The first test runs a table through commandLineRequest,
 * which is told whether the argument names a local file, so no row needs a file on disk.
 */
#include <gtest/gtest.h>

#include "core/app/CommandLine.h"
#include "core/model/BrowserPreferences.h"
#include "core/network/TopLevelDomains.h"

using namespace mirl;

TEST(CommandLine, WebAddressesAndWordsOpenAndFilesNeverDo) {
    // The transfer does nothing and leaves its completion uncalled, so addresses are judged
    // without a network or a downloaded list.
    TopLevelDomains domains([](const Url&, AssetTransfer::Completion) {});
    BrowserPreferences preferences;
    struct Case {
        const char* argument;
        // This flag alone can decide the outcome: "example.com" opens with false and is refused
        // with true.
        bool namesLocalFile;
        std::optional<std::string> url;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"example.com", false, "https://example.com", std::nullopt},
        {"127.0.0.1:8765/x", false, "http://127.0.0.1:8765/x", std::nullopt},
        {"https://example.com/a?b=1", false, "https://example.com/a?b=1", std::nullopt},
        {"cats", false, "https://www.google.com/search?q=cats", std::nullopt},
        // A file of this computer is refused, even where its name reads like a host.
        {"notes.txt", true, std::nullopt, "mirl: “notes.txt” is a file on this computer; mirl opens only web addresses."},
        {"example.com", true, std::nullopt,
         "mirl: “example.com” is a file on this computer; mirl opens only web addresses."},
        {"FILE:///etc/passwd", false, std::nullopt,
         "mirl: “FILE:///etc/passwd” is a file on this computer; mirl opens only web addresses."},
        {"  ", false, std::nullopt, "mirl: “  ” is empty; give a web address or words to search for."},
    };
    for (const auto& c : cases) {
        auto request = commandLineRequest(c.argument, c.namesLocalFile, preferences, domains);
        // Both results are compared in each row, so a refused argument that still yields a URL
        // fails too.
        EXPECT_EQ(request.url ? std::optional(request.url->absoluteString()) : std::nullopt, c.url) << c.argument;
        EXPECT_EQ(request.refusal, c.refusal) << c.argument;
    }
}

TEST(CommandLine, TheLauncherActionsAreOptions) {
    EXPECT_EQ(launcherCommand("--new-window"), MenuCommand::newWindow);
    EXPECT_EQ(launcherCommand("--new-private-window"), MenuCommand::newPrivateWindow);
    // The match is exact: another option gives no command, and neither does a known one without
    // its dashes.
    EXPECT_FALSE(launcherCommand("--new-tab"));
    EXPECT_FALSE(launcherCommand("new-window"));
    EXPECT_NE(commandLineUsage().find("--new-private-window"), std::string::npos);
}
