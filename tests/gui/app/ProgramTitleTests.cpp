#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/base/GLibHandle.h"
#include "core/base/Text.h"
#include "core/base/TitleLimit.h"
#include "core/model/BrowserSnapshot.h"
#include "support/MainLoop.h"
#include "support/ProgramHome.h"
#include "support/RunningProgram.h"

using namespace mirl;

namespace {

using test::FolderWatch;
using test::Program;
using test::readSession;
using test::savedTabWhere;

// A page that sets a 20 MiB title, then another one as long.
constexpr const char* hugeTitlePage = R"(<title>huge</title><script>
document.title = 'a'.repeat(20 * 1024 * 1024);
setTimeout(() => { document.title = 'b'.repeat(20 * 1024 * 1024); }, 0);
</script>)";

// The tabs' titles, shortened, for a failure's message.
std::string savedTitles(const std::filesystem::path& file) {
    std::string out;
    auto session = readSession(file);
    if (!session) return "no session";
    savedTabWhere(*session, [&](const SavedTab& tab) {
        out += "[" + tab.title.substr(0, 8) + " " + std::to_string(tab.title.size()) + " " +
               std::to_string(tab.customTitle ? tab.customTitle->size() : 0) + "]";
        return false;
    });
    return out;
}

std::uintmax_t sessionFileSize(const std::filesystem::path& file) {
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// Answers whether the program handles a bus call, which it does only between its main loop's
// turns, and keeps the slowest answer.
struct TitleProgramPing {
    GObjectRef<GDBusConnection> bus =
        GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    std::chrono::steady_clock::duration slowest = std::chrono::steady_clock::duration::zero();

    bool operator()() {
        const auto start = std::chrono::steady_clock::now();
        GVariantHandle reply(g_dbus_connection_call_sync(
            bus.get(), "app.quorvel.mirl", "/app/quorvel/mirl", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "app.quorvel.mirl.Application", "Windows"), nullptr, G_DBUS_CALL_FLAGS_NONE,
            30000, nullptr, nullptr));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
        return reply.get() != nullptr;
    }
};

}  // namespace

// A page that sets a title many megabytes long, twice, leaves the window answering and the
// session small: the tab keeps the title's first characters only.
TEST(Program, HugeTitlesFromAPageAreHeldToTheLimit) {
    test::ProgramHome site(hugeTitlePage);
    Program mirl(site.home, {site.server.url("/huge")});
    TitleProgramPing ping;
    std::optional<SavedTab> saved;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto session = readSession(site.sessionFile);
            saved = session
                        ? savedTabWhere(*session,
                                        [&](const SavedTab& tab) { return tab.title.starts_with("bbbb"); })
                        : std::nullopt;
            return saved.has_value();
        },
        60))
        << savedTitles(site.sessionFile);
    // The engine hands over no more than its own limit (1000 characters here), which is below
    // mirl's; either way the tab keeps the page's last title, cut.
    EXPECT_EQ(saved->address, site.server.url("/huge"));
    EXPECT_LE(saved->title.size(), titleCharacterLimit);
    EXPECT_EQ(saved->title, std::string(saved->title.size(), 'b'));
    EXPECT_LT(sessionFileSize(site.sessionFile), 100'000u);
    // The program answers at once after the page's titles.
    ASSERT_TRUE(test::ProgramBus::waitFor([&] { return ping(); }));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(ping());
    EXPECT_LT(ping.slowest, std::chrono::seconds(2))
        << std::chrono::duration<double>(ping.slowest).count() << " s";
    ASSERT_TRUE(mirl.quit());
    EXPECT_LT(sessionFileSize(site.sessionFile), 100'000u);
}

// A session written by a program without the limit, or by hand, may hold a title of any length:
// the tab is restored with the title's first characters, and the session is written small.
TEST(Program, AHugeTitleReadFromTheSessionIsHeldToTheLimit) {
    test::ProgramHome site(hugeTitlePage);
    {
        Program first(site.home, {site.server.url("/page")});
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                auto session = readSession(site.sessionFile);
                return session &&
                       savedTabWhere(*session, [](const SavedTab& tab) { return tab.title == "page"; });
            },
            60));
        ASSERT_TRUE(first.quit());
    }
    std::string text = readFile(site.sessionFile);
    const std::string named = "\"title\":\"page\"";
    ASSERT_NE(text.find(named), std::string::npos) << text;
    const std::string huge(20 * 1024 * 1024, 'c');
    text = replacedAll(text, named, "\"title\":\"" + huge + "\",\"customTitle\":\"" + huge + "\"");
    writeFileAtomically(site.sessionFile, text);

    Program mirl(site.home, {});
    const std::string kept(titleCharacterLimit, 'c');
    std::optional<SavedTab> saved;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            // Reading the file here holds its titles to the limit too: only a file the program
            // wrote again is small.
            if (sessionFileSize(site.sessionFile) > 100'000u) return false;
            auto session = readSession(site.sessionFile);
            saved = session ? savedTabWhere(*session,
                                            [&](const SavedTab& tab) { return tab.customTitle == kept; })
                            : std::nullopt;
            return saved.has_value();
        },
        60))
        << savedTitles(site.sessionFile) << ", " << sessionFileSize(site.sessionFile) << " bytes";
    EXPECT_EQ(saved->address, site.server.url("/page"));
    EXPECT_LE(saved->title.size(), titleCharacterLimit);
    TitleProgramPing ping;
    EXPECT_TRUE(test::ProgramBus::waitFor([&] { return ping(); }));
    EXPECT_LT(ping.slowest, std::chrono::seconds(2))
        << std::chrono::duration<double>(ping.slowest).count() << " s";
    ASSERT_TRUE(mirl.quit());
    EXPECT_LT(sessionFileSize(site.sessionFile), 100'000u);
}
