#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "core/ai/ChatArchive.h"
#include "core/ai/ClaudeAccount.h"
#include "core/app/ApplicationSync.h"
#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"
#include "core/passwords/LoginChecks.h"
#include "core/passwords/PasswordVault.h"
#include "core/session/HistoryFiles.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/ICloudSyncJournal.h"
#include "core/sync/SyncDocument.h"
#include "platform/FileUserDefaults.h"
#include "platform/SecretKeychain.h"
#include "platform/SecretLoginKeyring.h"
#include "support/AcceptedTerms.h"
#include "support/FakeClaudeServer.h"
#include "support/LighttpdWebDAV.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/MockPolkitAuthority.h"
#include "support/RunningProgram.h"
#include "support/TestEnvironment.h"
#include "support/xinput/XPointer.h"

using namespace mirl;
using test::Program;
using test::ProgramBus;

namespace {

// The identity of the file now at `path`: every whole write renames a new file over it.
std::optional<ino_t> killTestInode(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status.st_ino;
}

// Files the program sets aside when it can't read what it wrote: none may appear.
std::vector<std::string> killTestSetAside(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        auto name = entry.path().filename().string();
        if (name.find("unreadable") != std::string::npos || name.find("-backup-") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

// Watches a folder for the temporary files that atomic writes of one file begin with, and calls
// `begun` as each appears, on the test's main loop, so a kill can land inside the write.
class KillTestWriteWatch {
public:
    KillTestWriteWatch(const std::filesystem::path& file, std::function<void()> begun)
        : prefix_("." + file.filename().string() + "."), begun_(std::move(begun)) {
        GFile* folder = g_file_new_for_path(file.parent_path().c_str());
        monitor_ = g_file_monitor_directory(folder, G_FILE_MONITOR_NONE, nullptr, nullptr);
        g_object_unref(folder);
        g_signal_connect(monitor_, "changed", G_CALLBACK(&KillTestWriteWatch::changed), this);
    }
    ~KillTestWriteWatch() {
        g_signal_handlers_disconnect_by_data(monitor_, this);
        g_object_unref(monitor_);
    }
    KillTestWriteWatch(const KillTestWriteWatch&) = delete;
    KillTestWriteWatch& operator=(const KillTestWriteWatch&) = delete;

private:
    static void changed(GFileMonitor*, GFile* file, GFile*, GFileMonitorEvent event, gpointer data) {
        auto* self = static_cast<KillTestWriteWatch*>(data);
        if (event != G_FILE_MONITOR_EVENT_CREATED) return;
        char* name = g_file_get_basename(file);
        bool ours = name && std::string_view(name).starts_with(self->prefix_);
        g_free(name);
        if (ours) self->begun_();
    }

    std::string prefix_;
    std::function<void()> begun_;
    GFileMonitor* monitor_ = nullptr;
};

// The temporary files of unfinished writes of `file`: a kill inside a write leaves one.
int killTestUnfinishedWrites(const std::filesystem::path& file) {
    int found = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), error))
        if (entry.path().filename().string().starts_with("." + file.filename().string() + ".")) ++found;
    return found;
}

// Opens `address` as a tab of the running program, the way another program does over the bus.
bool killTestOpenLocation(const std::string& address) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "direct", g_variant_new_string(address.c_str()));
    GVariant* reply =
        g_dbus_connection_call_sync(bus, ProgramBus::name, ProgramBus::path, "app.quorvel.mirl.Application",
                                    "BrowserCommand", g_variant_new("(sa{sv})", "open location", &arguments),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
    g_object_unref(bus);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
}

// This computer's open tabs as the journal last staged them for the server.
std::string killTestSavedTabs(const ICloudSyncJournal& journal) {
    auto mac = journal.baseline.find(std::string(syncMacPrefix) + journal.deviceID);
    if (mac == journal.baseline.end()) return "";
    auto snapshot = mac->second.find("snapshot");
    return snapshot == mac->second.end() ? "" : snapshot->second.value;
}

// A data folder whose sync was turned on against `server` by the program's own model, with the
// account's password and keys in the session's real secret service and the settings in the
// program's settings file, as a first run of the program leaves them.
void killTestTurnSyncOn(const test::TempDir& home, const test::LighttpdWebDAV& server) {
    test::acceptShippedTerms(home / "data");
    makeDirectory(home / "config" / "mirl", 0700);
    test::TestEnvironment fakes;
    fakes.mainQueue.posted = [] { g_main_context_wakeup(nullptr); };
    SecretKeychain keychain;
    FileUserDefaults defaults(home / "config" / "mirl" / "defaults.json");
    BrowserEnvironment environment{
        fakes.mainQueue,  fakes.clock,
        fakes.background, keychain,
        fakes.logins,     fakes.owner,
        defaults,         fakes.dataStores,
        fakes.pages,      fakes.topLevelDomains,
        fakes.desktop,    AppPaths(home / "data", home / "cache", home / "config")};
    BrowserApplication app(environment);
    app.onboardingVisible = false;
    auto preferences = app.preferences();
    preferences.onboardingCompleted = true;
    app.setPreferences(preferences);
    bool done = false;
    app.sync().turnOn({server.address(), "sync", "secret words"}, "harbour lantern moss",
                      [&] { done = true; });
    auto& sync = app.cloudSync();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            fakes.settle();
            return done && sync.enabled.get() && !sync.busy.get() && sync.lastSync.get();
        },
        120))
        << sync.status.get().value_or("");
    app.saveAllNow();
    fakes.settle();
    sync.waitForJournalWrites();
}

// The saved chats as the next start opens them, with the key the keyring keeps; none when the
// archive doesn't open.
std::optional<std::vector<SavedChat>> killTestSavedChats(const std::filesystem::path& folder) {
    SecretKeychain keychain;
    ChatArchive archive(folder, &keychain);
    if (archive.restoreFailed()) return std::nullopt;
    return archive.chats.get();
}

// The answered turns: a question's turn is saved again once its answer is complete.
std::size_t killTestTurns(const std::vector<SavedChat>& chats) {
    std::size_t turns = 0;
    for (const auto& chat : chats)
        for (const auto& turn : chat.turns) turns += turn.complete ? 1 : 0;
    return turns;
}

// The pixels of a band at the top of where the side chat's column stands, in a window centred
// at `centre`: the start page leaves it empty, the column's greeting is written across it.
std::vector<unsigned long> killTestColumnPixels(test::XPointer::Point centre) {
    return test::XPointer::screenPixels({centre.first + 150, centre.second - 325}, {140, 18});
}

// The accounts of the logins the session's secret service announces as it stores them, as it
// stores them: each announcement comes once the item is whole in the keyring.
class KillTestStoredLogins {
public:
    explicit KillTestStoredLogins(std::function<void(const std::string& account)> stored)
        : stored_(std::move(stored)), bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        subscription_ = g_dbus_connection_signal_subscribe(bus_, nullptr, "org.freedesktop.Secret.Collection",
                                                           "ItemCreated", nullptr, nullptr,
                                                           G_DBUS_SIGNAL_FLAGS_NONE, &KillTestStoredLogins::created,
                                                           this, nullptr);
    }
    ~KillTestStoredLogins() {
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
    KillTestStoredLogins(const KillTestStoredLogins&) = delete;
    KillTestStoredLogins& operator=(const KillTestStoredLogins&) = delete;

private:
    static void created(GDBusConnection* bus, const char* sender, const char*, const char*, const char*,
                        GVariant* parameters, gpointer data) {
        const char* item = nullptr;
        g_variant_get(parameters, "(&o)", &item);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, sender, item, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), nullptr, G_DBUS_CALL_FLAGS_NONE,
            10000, nullptr, nullptr);
        if (!reply) return;
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        const char* account = nullptr;
        if (g_variant_lookup(boxed, "account", "&s", &account) && account)
            static_cast<KillTestStoredLogins*>(data)->stored_(account);
        g_variant_unref(boxed);
        g_variant_unref(reply);
    }

    std::function<void(const std::string&)> stored_;
    GDBusConnection* bus_;
    guint subscription_ = 0;
};

}  // namespace

// A kill at a random moment while tabs opened over the bus keep the sync journal being written
// leaves the last journal that was written whole: it loads as it was, still on, and the program
// starts on it again without setting anything aside.
TEST(ProgramKill, AKillWhileTheSyncJournalIsSavedLeavesTheLastWholeJournal) {
    test::TempDir home;
    test::LighttpdWebDAV server;
    killTestTurnSyncOn(home, server);
    if (HasFatalFailure()) return;
    const auto folder = home / "data" / "mirl";
    const auto journalFile = folder / std::string(syncJournalFileName);
    ASSERT_EQ(restoreJournal(journalFile, true).outcome, JournalRestore::Outcome::accepted);

    std::mt19937 random(20261231);
    int opened = 0;
    int killsInsideAWrite = 0;
    // The last tab whose save reached a whole journal.
    std::string lastSaved;
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // What the last whole write before the kill left: at first, what the run before left.
        std::optional<ICloudSyncJournal> lastWhole = restoreJournal(journalFile, true).journal;
        const int unfinishedBefore = killTestUnfinishedWrites(journalFile);
        {
            Program mirl(home, {});
            ProgramBus bus;
            ASSERT_TRUE(
                ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120));
            ASSERT_TRUE(mirl.running());
            // Tabs whose save is seen before the last one is opened. The last tab sets off a few
            // journal writes (before the send, after the server's answer): the kill comes as one
            // of them begins, or once one of them has ended.
            const int saves = static_cast<int>(random() % 3);
            const bool insideAWrite = random() % 2 == 0;
            const int write = 1 + static_cast<int>(random() % 2);
            auto seen = killTestInode(journalFile);
            int opens = 0;
            int begun = 0;
            int ended = 0;
            std::string waiting;
            KillTestWriteWatch watch(journalFile, [&] {
                if (opens > saves && ++begun == write && insideAWrite) mirl.killNow();
            });
            auto openNext = [&] {
                // Each new tab is another change for the journal. Tabs of loopback addresses
                // never travel, so these name sites nothing needs to answer; long addresses make
                // a journal whose writes take a while. The journal keeps the tabs as JSON text,
                // its slashes escaped: the host is what is looked for.
                waiting = "tab-" + std::to_string(opened++) + ".example";
                ++opens;
                ended = 0;
                EXPECT_TRUE(killTestOpenLocation("https://" + waiting + "/?" + std::string(12'000, 'q')));
            };
            openNext();
            ASSERT_TRUE(ProgramBus::waitFor(
                [&] {
                    auto now = killTestInode(journalFile);
                    if (mirl.running() && now && now != seen) {
                        seen = now;
                        ++ended;
                        auto restored = restoreJournal(journalFile, true);
                        // Read between two writes of the program: the file is whole.
                        EXPECT_EQ(restored.outcome, JournalRestore::Outcome::accepted);
                        if (restored.outcome == JournalRestore::Outcome::accepted) {
                            lastWhole = restored.journal;
                            if (killTestSavedTabs(*lastWhole).find(waiting) != std::string::npos)
                                lastSaved = waiting;
                        }
                        if (opens <= saves && lastSaved == waiting) openNext();
                    }
                    return (opens > saves && !insideAWrite && ended >= write) || !mirl.running();
                },
                120))
                << "tabs opened: " << opens;
            // Leaving the block kills the program at once, with SIGKILL, if it still runs.
        }
        if (killTestUnfinishedWrites(journalFile) > unfinishedBefore) ++killsInsideAWrite;
        auto restored = restoreJournal(journalFile, true);
        ASSERT_EQ(restored.outcome, JournalRestore::Outcome::accepted);
        EXPECT_TRUE(restored.journal->enabled);
        ASSERT_TRUE(lastWhole);
        EXPECT_EQ(restored.journal->accountID, lastWhole->accountID);
        EXPECT_EQ(restored.journal->deviceID, lastWhole->deviceID);
        EXPECT_GE(restored.journal->counter, lastWhole->counter);
        if (!lastSaved.empty()) {
            EXPECT_NE(killTestSavedTabs(*restored.journal).find(lastSaved), std::string::npos);
        }
        EXPECT_EQ(killTestSetAside(folder), std::vector<std::string>{});
    }
    EXPECT_FALSE(lastSaved.empty()) << "no tab reached the journal";
    // The kills were not all between two writes.
    EXPECT_GT(killsInsideAWrite, 0);

    // Started once more, the program keeps sync on and leaves nothing set aside.
    {
        Program mirl(home, {});
        ProgramBus bus;
        ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120));
        ASSERT_TRUE(mirl.quit());
    }
    auto restored = restoreJournal(journalFile, true);
    ASSERT_EQ(restored.outcome, JournalRestore::Outcome::accepted);
    EXPECT_TRUE(restored.journal->enabled);
    EXPECT_EQ(killTestSetAside(folder), std::vector<std::string>{});
    ASSERT_TRUE(test::readSession(folder / "session.json"));
}

// The addresses of the profile's history as the next start reads them from its files.
std::vector<std::string> killTestHistory(const std::filesystem::path& folder, const Uuid& profileID,
                                         std::optional<std::string>& problem) {
    VisitHistory history;
    readHistoryFiles(folder, profileID, "home", history, problem);
    std::vector<std::string> addresses;
    for (const auto& visit : history) addresses.push_back(visit.address);
    return addresses;
}

bool killTestHolds(const std::vector<std::string>& addresses, const std::string& address) {
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

// Pages load in the real program one after the other, and a kill comes right after one was
// asked for: every visit that had reached the profile's history file is there at the next
// start, the files read without damage, and the next start goes on appending to them.
TEST(ProgramKill, AKillRightAfterVisitsKeepsThem) {
    test::LoopbackServer server;
    server.server.Get(R"(/page/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("<title>page " + request.matches[1].str() + "</title><p>a page</p>", "text/html");
    });
    server.start();
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    const auto folder = home / "data" / "mirl";
    makeDirectory(home / "data");
    makeDirectory(folder, 0700);
    BrowserSnapshot session;
    Profile& profile = session.profiles.emplace_back();
    profile.name = "home";
    const Uuid profileID = profile.id;
    session.preferences.onboardingCompleted = true;
    writeFileAtomically(folder / "session.json", encodeSnapshot(session));

    std::vector<std::string> confirmed;
    int page = 0;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        {
            Program mirl(home, {});
            ProgramBus bus;
            ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120));
            ASSERT_TRUE(mirl.running());
            // Two visits the files are seen to hold, then one more asked for and the kill at once.
            for (int visit = 0; visit < 2; ++visit) {
                const auto address = server.url("/page/" + std::to_string(++page));
                ASSERT_TRUE(killTestOpenLocation(address));
                std::optional<std::string> problem;
                ASSERT_TRUE(ProgramBus::waitFor(
                    [&] { return killTestHolds(killTestHistory(folder, profileID, problem), address); }, 60))
                    << address << " never reached the history file";
                confirmed.push_back(address);
            }
            ASSERT_TRUE(killTestOpenLocation(server.url("/page/" + std::to_string(++page))));
            mirl.killNow();
        }
        std::optional<std::string> problem;
        auto kept = killTestHistory(folder, profileID, problem);
        EXPECT_FALSE(problem) << *problem;
        for (const auto& address : confirmed) EXPECT_TRUE(killTestHolds(kept, address)) << address;
        EXPECT_EQ(killTestSetAside(folder), std::vector<std::string>{});
    }
}

// A kill at a random moment while the side chat keeps saving its chat, question after question
// typed into the real program and answered by a Claude on loopback, leaves saved chats that
// open at the next start with every turn saved before the last whole save.
TEST(ProgramKill, AKillWhileTheSideChatSavesItsChatLeavesSavedChatsThatOpen) {
    test::TempDir home;
    test::FakeClaudeServer claude;
    test::acceptShippedTerms(home / "data");
    const auto folder = home / "data" / "mirl";
    makeDirectory(home / "data");
    makeDirectory(folder, 0700);
    BrowserSnapshot session;
    session.profiles.emplace_back().name = "home";
    session.preferences.onboardingCompleted = true;
    session.preferences.aiProvider = AIProvider::claude;
    writeFileAtomically(folder / "session.json", encodeSnapshot(session));
    makeDirectory(home / "config" / "mirl", 0700);
    writeFileAtomically(
        home / "config" / "mirl" / "defaults.json",
        R"({"mirl.claude.apiOrigin":")" + claude.origin() + R"(","mirl.claude.model":"claude-sonnet-test"})");
    SecretKeychain keychain;
    keychain.save(claudeKeychainService, claudeKeychainAccount, "sk-ant-kill");
    const auto archiveFile = folder / std::string(chatArchiveFileName);

    std::mt19937 random(20261231);
    int asked = 0;
    int killsInsideAWrite = 0;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // The turns of the last whole save before the kill: at first, what the run before left.
        std::size_t lastWhole = 0;
        if (auto chats = killTestSavedChats(folder)) lastWhole = killTestTurns(*chats);
        const int unfinishedBefore = killTestUnfinishedWrites(archiveFile);
        for (int i = 0; i < 8; ++i) {
            claude.queueModels(test::FakeClaudeServer::modelsPage({"claude-sonnet-test"}));
            test::FakeClaudeReply reply;
            // Long answers make each save of the archive take a while.
            reply.pieces = test::claudeTextStream({"answer ", std::string(4'000, 'a')});
            claude.queueMessages(reply);
        }
        {
            Program mirl(home, {});
            ProgramBus bus;
            ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120));
            ASSERT_TRUE(mirl.running());
            std::optional<test::XPointer::Point> shown;
            ASSERT_TRUE(ProgramBus::waitFor(
                [&] { return (shown = test::XPointer::shownWindow("start page — mirl")).has_value(); }, 60));
            // The keyboard follows the pointer: the questions go to the window under it.
            test::XPointer::move(*shown);
            ASSERT_TRUE(
                ProgramBus::waitFor([] { return test::XPointer::keyboardIn("start page — mirl"); }, 60))
                << "the window never got the keyboard";
            // Toggle Side Chat is enabled once the window shows its tab; the column then takes
            // the keyboard into its question field.
            ASSERT_TRUE(ProgramBus::waitFor([&] { return bus.enabled("sideChat"); }, 60))
                << "Toggle Side Chat never became available";
            const auto startPage = killTestColumnPixels(*shown);
            ASSERT_TRUE(bus.activate("sideChat"));
            ASSERT_TRUE(ProgramBus::waitFor([&] { return killTestColumnPixels(*shown) != startPage; }, 60))
                << "Toggle Side Chat showed no side chat";
            // Answers saved before the last question; the kill then comes as one of that
            // answer's saves begins, or once it has ended.
            const int saves = static_cast<int>(random() % 3);
            const bool insideAWrite = random() % 2 == 0;
            int questions = 0;
            bool lastBegun = false;
            bool lastEnded = false;
            std::size_t expected = lastWhole;
            KillTestWriteWatch watch(archiveFile, [&] {
                if (questions > saves && !lastBegun) {
                    lastBegun = true;
                    if (insideAWrite) mirl.killNow();
                }
            });
            auto askNext = [&] {
                ++questions;
                ++expected;
                test::XPointer::typeText("question " + std::to_string(asked++));
                test::XPointer::typeKey(XK_Return);
            };
            askNext();
            ASSERT_TRUE(ProgramBus::waitFor(
                [&] {
                    // The archive is read as often as the loop wakes: the inode of a new save
                    // may be that of one before, so a change of it would not tell every save.
                    if (mirl.running()) {
                        // Read between two saves of the program: the archive opens.
                        auto chats = killTestSavedChats(folder);
                        EXPECT_TRUE(chats);
                        if (chats) {
                            lastWhole = killTestTurns(*chats);
                            if (lastWhole >= expected) {
                                if (questions > saves)
                                    lastEnded = true;
                                else
                                    askNext();
                            }
                        }
                    }
                    return lastEnded || !mirl.running();
                },
                120))
                << "questions asked: " << questions << ", answers asked of Claude: "
                << claude.requests("/v1/messages").size();
            // Leaving the block kills the program at once, with SIGKILL, if it still runs.
        }
        if (killTestUnfinishedWrites(archiveFile) > unfinishedBefore) ++killsInsideAWrite;
        auto chats = killTestSavedChats(folder);
        ASSERT_TRUE(chats) << "the saved chats don’t open";
        EXPECT_GE(killTestTurns(*chats), lastWhole);
        EXPECT_EQ(killTestSetAside(folder), std::vector<std::string>{});
    }
    EXPECT_GT(killsInsideAWrite, 0);
    keychain.remove(claudeKeychainService, claudeKeychainAccount);
}

// A kill at a random moment while the program imports a CSV of logins into the password vault,
// the import started through the passwords pane of its settings as a user does, leaves every
// login the keyring stored before the kill listed once and readable at the next open, with the
// logins of the runs before.
TEST(ProgramKill, AKillWhileThePasswordVaultSavesItsIndexLeavesEveryStoredLogin) {
    // The program asks polkit on the system bus for the owner's check: here the test session's
    // bus, where an authority answers as the user's agent would once the user said yes.
    const char* systemBus = g_getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::optional<std::string> machineBus = systemBus ? std::optional<std::string>(systemBus) : std::nullopt;
    if (const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS")) g_setenv("DBUS_SYSTEM_BUS_ADDRESS", session, TRUE);
    struct RestoredSystemBus {
        const std::optional<std::string>& address;
        ~RestoredSystemBus() {
            if (address)
                g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address->c_str(), TRUE);
            else
                g_unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    } restored{machineBus};
    test::MockPolkitAuthority authority({true, false, false});
    ASSERT_TRUE(test::runMainLoopUntil([&] { return authority.owned; }, 30));
    test::TempDir home;
    test::acceptShippedTerms(home / "data");
    const auto folder = home / "data" / "mirl";
    makeDirectory(home / "data");
    makeDirectory(folder, 0700);
    BrowserSnapshot session;
    Profile& profile = session.profiles.emplace_back();
    profile.name = "home";
    const Uuid profileID = profile.id;
    session.preferences.onboardingCompleted = true;
    writeFileAtomically(folder / "session.json", encodeSnapshot(session));
    SecretLoginKeyring keyring;
    const int logins = 12;

    std::mt19937 random(20261231);
    // Every login the keyring announced, with the password the CSV gave it.
    std::map<std::string, std::string> stored;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto csv = home / ("logins-" + std::to_string(run) + ".csv");
        std::map<std::string, std::string> passwords;
        {
            std::ofstream out(csv);
            out << "url,username,password\n";
            for (int i = 0; i < logins; ++i) {
                const std::string origin = "https://run" + std::to_string(run) + "-site" + std::to_string(i) + ".example";
                const std::string password = "secret-" + std::to_string(run) + "-" + std::to_string(i);
                out << origin << ",user" << i << "," << password << "\n";
                passwords[loginAccount(origin, "user" + std::to_string(i))] = password;
            }
        }
        // The kill comes as the keyring announces one of the first logins of the import stored,
        // while the program goes on to the next.
        const int killAt = 1 + static_cast<int>(random() % (logins - 2));
        int storedNow = 0;
        {
            Program mirl(home, {});
            KillTestStoredLogins announcements([&](const std::string& account) {
                auto password = passwords.find(account);
                if (password == passwords.end()) return;
                stored[account] = password->second;
                if (++storedNow == killAt) mirl.killNow();
            });
            ProgramBus bus;
            ASSERT_TRUE(ProgramBus::waitFor([&] { return !bus.windowPaths().empty() || !mirl.running(); }, 120));
            ASSERT_TRUE(mirl.running());
            // Settings open with the keyboard in their search field; its result leads to the
            // passwords pane, with the keyboard on the section's row.
            std::optional<test::XPointer::Point> settings;
            ASSERT_TRUE(ProgramBus::waitFor(
                [&] {
                    bus.activate("settings");
                    return (settings = test::XPointer::shownWindow("general")).has_value();
                },
                60))
                << "settings didn’t open";
            bool found = false;
            for (int tries = 0; tries < 20 && !found; ++tries) {
                test::XPointer::move(*settings);
                test::XPointer::typeText("passwords");
                found = ProgramBus::waitFor([] { return test::XPointer::shownWindow("search results").has_value(); }, 3);
            }
            ASSERT_TRUE(found) << "the search showed no results";
            test::XPointer::typeKey(XK_Down);
            test::XPointer::typeKey(XK_Return);
            ASSERT_TRUE(ProgramBus::waitFor([] { return test::XPointer::shownWindow("passwords").has_value(); }, 30))
                << "the result didn’t lead to the passwords";
            // The profile menu comes after the section's row, then the unlock button.
            const std::size_t checks = authority.actions.size();
            test::XPointer::typeKey(XK_Tab);
            test::XPointer::typeKey(XK_Tab);
            test::XPointer::typeKey(XK_space);
            ASSERT_TRUE(ProgramBus::waitFor([&] { return authority.actions.size() > checks; }, 30))
                << "the unlock asked for no check";
            EXPECT_EQ(authority.actions.back(), "app.quorvel.mirl.unlock-passwords");
            // The blue of the unlock button, in the middle of the fixed-size window, goes once
            // the logins open.
            ASSERT_TRUE(ProgramBus::waitFor(
                [] {
                    auto pixel = test::XPointer::windowPixel("passwords", {519, 295});
                    if (!pixel) return false;
                    const int red = static_cast<int>(*pixel >> 16 & 0xff), blue = static_cast<int>(*pixel & 0xff);
                    return blue - red < 40;
                },
                30))
                << "the logins didn’t open";
            // The unlock button goes once the logins open, and the keyboard with it: from the
            // settings' search field, the section's row and the profile menu, the next stop is
            // the pane's import button.
            for (int tab = 0; tab < 4; ++tab) test::XPointer::typeKey(XK_Tab);
            test::XPointer::typeKey(XK_space);
            ASSERT_TRUE(
                ProgramBus::waitFor([] { return test::XPointer::shownWindow("import passwords").has_value(); }, 30))
                << "the import button showed no file chooser";
            // Ctrl+L asks the chooser for a typed location; Return takes it, and Return in the
            // review sheet that follows imports, as its default button does. The two windows
            // share their title, not their size: Return goes once to each as it comes up, and
            // again to one that stays a while, until the first login is stored.
            test::XPointer::typeKey(XK_l, true);
            test::XPointer::typeText(csv.string());
            std::optional<test::XPointer::Point> pressed;
            int polls = 0;
            ASSERT_TRUE(ProgramBus::waitFor(
                [&] {
                    if (storedNow == 0 && mirl.running()) {
                        auto shown = test::XPointer::shownWindow("import passwords");
                        if (shown && (shown != pressed || ++polls % 30 == 0)) {
                            pressed = shown;
                            test::XPointer::typeKey(XK_Return);
                        }
                    }
                    return !mirl.running();
                },
                120))
                << "logins stored: " << storedNow;
        }
        // The kill came with the announcement, amid the import: a store the program had asked
        // for already may still have been made.
        EXPECT_GE(storedNow, killAt);
        EXPECT_LT(storedNow, logins);
        EXPECT_EQ(killTestSetAside(folder), std::vector<std::string>{});
        // The vault's list as the next start reads it: every stored login once, each readable.
        std::vector<PasswordEntry> entries;
        ASSERT_NO_THROW(entries = PasswordVault::readEntries(keyring, profileID));
        std::map<std::string, int> listed;
        for (const auto& entry : entries) ++listed[entry.account];
        for (const auto& [account, password] : stored) {
            EXPECT_EQ(listed[account], 1) << account;
            auto newline = account.find('\n');
            PasswordSecret secret;
            ASSERT_NO_THROW(secret = PasswordVault::readSecret(keyring, profileID, account.substr(0, newline),
                                                               account.substr(newline + 1)))
                << account;
            EXPECT_EQ(secret.password, password) << account;
        }
        EXPECT_EQ(entries.size(), listed.size()) << "a login listed twice";
        EXPECT_GE(entries.size(), stored.size());
    }
    EXPECT_FALSE(stored.empty());
    PasswordVault::deleteAll(keyring, profileID);
}
