#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"
#include "platform/DefaultBrowser.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// GIO reads the desktop's folders once per process: each registration runs in a child with its
// own folders and answers with its exit status (0 made, 1 refused).
int registerInChild(const test::TempDir& home, bool install) {
    pid_t child = fork();
    if (child == 0) {
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (home / "system-config").c_str(), 1);
        try {
            // The desktop takes a desktop file only when its program exists.
            const auto program = home / "my apps" / "mirl";
            std::filesystem::create_directories(program.parent_path());
            writeFileAtomically(program, "#!/bin/sh\n", 0755);
            if (install) installDesktopFile(home / "data", desktopFileFor(*resourceBytes(desktopFileName), program));
            makeDefaultBrowser();
            _exit(0);
        } catch (const DefaultBrowserError& error) {
            fprintf(stderr, "%s\n", error.what());
            _exit(1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Counts the desktop's attempts to write its list of default applications: each one makes a
// temporary file beside the list ("mimeapps.list.XXXXXX") before putting it in place.
class ListWrites {
public:
    explicit ListWrites(const test::TempDir& home) : watch_(inotify_init1(IN_NONBLOCK)) {
        std::filesystem::create_directories(home / "config");
        EXPECT_GE(inotify_add_watch(watch_, (home / "config").c_str(), IN_CREATE), 0);
    }
    ~ListWrites() { close(watch_); }
    ListWrites(const ListWrites&) = delete;
    ListWrites& operator=(const ListWrites&) = delete;

    int count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = read(watch_, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && std::string(event->name).rfind("mimeapps.list.", 0) == 0) ++count_;
                at += sizeof(inotify_event) + event->len;
            }
        return count_;
    }

private:
    int watch_;
    int count_ = 0;
};

}  // namespace

TEST(DefaultBrowser, RegistersTheInstalledDesktopFileForHttpsAndHttp) {
    test::TempDir home;
    ListWrites writes(home);
    ASSERT_EQ(registerInChild(home, true), 0);
    EXPECT_EQ(writes.count(), 2) << "one write for each scheme";
    const std::string list = readFile(home / "config" / "mimeapps.list");
    EXPECT_NE(list.find("x-scheme-handler/https=app.quorvel.mirl.desktop"), std::string::npos) << list;
    EXPECT_NE(list.find("x-scheme-handler/http=app.quorvel.mirl.desktop"), std::string::npos) << list;
    EXPECT_LT(list.find("x-scheme-handler/https="), list.find("x-scheme-handler/http=")) << list;

    const std::string desktop = readFile(home / "data" / "applications" / desktopFileName);
    const std::string program = (home / "my apps" / "mirl").string();
    EXPECT_NE(desktop.find("Exec=\"" + program + "\" %U\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("Exec=\"" + program + "\" --new-private-window\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find("x-scheme-handler/https;"), std::string::npos);
}

TEST(DefaultBrowser, ARefusedHttpsRegistrationLeavesHttpUntried) {
    test::TempDir home;
    // With a folder in the list's place every write of the list fails.
    std::filesystem::create_directories(home / "config" / "mimeapps.list");
    ListWrites writes(home);
    EXPECT_EQ(registerInChild(home, true), 1) << "the refusal did not reach the caller";
    EXPECT_EQ(writes.count(), 1) << "http was tried after https was refused";
    EXPECT_TRUE(std::filesystem::is_directory(home / "config" / "mimeapps.list"));
}

TEST(DefaultBrowser, WithoutItsDesktopFileNothingIsRegistered) {
    test::TempDir home;
    EXPECT_EQ(registerInChild(home, false), 1);
    EXPECT_FALSE(std::filesystem::exists(home / "config" / "mimeapps.list"));
}

TEST(DefaultBrowser, ExecLinesQuoteThePathAsDesktopFilesDo) {
    const std::string text = "[Desktop Entry]\nExec=mirl %U\nName=mirl\n";
    EXPECT_EQ(desktopFileFor(text, "/usr/bin/mirl"), "[Desktop Entry]\nExec=/usr/bin/mirl %U\nName=mirl\n");
    EXPECT_EQ(desktopFileFor(text, "/home/a$b/mirl"), "[Desktop Entry]\nExec=\"/home/a\\\\$b/mirl\" %U\nName=mirl\n");
}
