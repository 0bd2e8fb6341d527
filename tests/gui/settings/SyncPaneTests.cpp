#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "core/ai/ChatArchive.h"
#include "core/app/ApplicationSync.h"
#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/SyncAccount.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/settings/SettingsControls.h"
#include "gui/settings/SettingsView.h"
#include "support/FaultProxy.h"
#include "support/LighttpdWebDAV.h"
#include "support/MainLoop.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"

namespace mirl::test {
namespace {

constexpr const char* passphrase = "harbour lantern moss";

class SyncPaneTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    SyncPaneTest() { wakesLoop(env); }
    ~SyncPaneTest() override { settings.set_visible(false); }

    // Work that transfer threads hand back wakes the window's loop, which waits for events.
    static void wakesLoop(TestEnvironment& environment) {
        environment.mainQueue.posted = [] { g_main_context_wakeup(nullptr); };
    }

    // The server's answers come through the model's queue and the key derivation through its
    // background queue: both run while the window's loop waits.
    static bool waitFor(TestEnvironment& environment, const std::function<bool()>& done) {
        return runMainLoopUntil([&] {
            environment.settle();
            return done();
        });
    }

    // Turns sync on in `application` for the test's server with the passphrase, and waits until
    // it is on, idle and `synced`: by default, once it has made a pass.
    void turnOn(
        TestEnvironment& environment, BrowserApplication& application,
        const std::function<bool(ICloudSync&)>& synced = [](ICloudSync& sync) {
            return static_cast<bool>(sync.lastSync.get());
        }) {
        bool done = false;
        application.sync().turnOn({server.address(), "sync", "secret words"}, passphrase,
                                  [&] { done = true; });
        auto& sync = application.cloudSync();
        ASSERT_TRUE(waitFor(environment, [&] {
            return done && sync.enabled.get() && !sync.busy.get() && synced(sync);
        })) << sync.status.get().value_or("");
    }

    template <class W>
    W* find(Gtk::Widget& from, const std::string& help) {
        if (auto* widget = dynamic_cast<W*>(&from); widget && from.get_tooltip_text().raw() == help)
            return widget;
        for (auto* child = from.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = find<W>(*child, help)) return found;
        return nullptr;
    }

    // The sync pane's fields and its switch, in a settings window shown on the sync section.
    struct Pane {
        Gtk::Entry* address = nullptr;
        Gtk::Entry* user = nullptr;
        Gtk::Entry* password = nullptr;
        Gtk::Entry* words = nullptr;
        Gtk::Switch* toggle = nullptr;
    };
    std::optional<Pane> showPane() {
        settings.showSection(*window, windowActions(*window), "sync");
        settings.present();
        if (!runMainLoopUntil([&] { return settings.view() && settings.view()->pane(); }, 30))
            return std::nullopt;
        auto& pane = *settings.view()->pane();
        Pane out{find<Gtk::Entry>(pane, "server address"), find<Gtk::Entry>(pane, "user name"),
                 find<Gtk::Entry>(pane, "password"), find<Gtk::Entry>(pane, "sync passphrase"),
                 find<Gtk::Switch>(pane, "sync with your server")};
        if (!out.address || !out.user || !out.password || !out.words || !out.toggle) return std::nullopt;
        return out;
    }
    void typeAccount(const Pane& pane) {
        pane.address->set_text(server.address());
        pane.user->set_text("sync");
        pane.password->set_text("secret words");
        pane.words->set_text(passphrase);
    }

    LighttpdWebDAV server;
    MirlSettingsWindow settings;
};

TEST_F(SyncPaneTest, TurningSyncOnFromThePaneBringsThisProfileToAnotherDataFolder) {
    app.updateProfile(first, [](Profile& p) { p.name = "Ada at home"; });
    auto shown = showPane();
    ASSERT_TRUE(shown);
    auto [address, user, password, words, toggle] = *shown;
    // The settings search's sync entry scrolls to the switch.
    auto* anchored = settings.view()->findAnchor("icloud-sync");
    ASSERT_TRUE(anchored);
    EXPECT_TRUE(toggle->is_ancestor(*anchored));
    EXPECT_FALSE(words->get_visibility());
    EXPECT_FALSE(password->get_visibility());

    typeAccount(*shown);
    toggle->set_active(true);
    auto& sync = app.cloudSync();
    ASSERT_TRUE(waitFor(env, [&] { return sync.enabled.get() && !sync.busy.get() && sync.lastSync.get(); }))
        << sync.status.get().value_or("");
    EXPECT_EQ(sync.status.get(), "up to date");
    waitForFrames(GTK_WIDGET(settings.gobj()), 3);
    saveWindowPicture(GTK_WIDGET(settings.gobj()), "sync-pane-on");
    // The typed secrets are gone from the fields and the passphrase field with them.
    EXPECT_EQ(password->get_text(), "");
    EXPECT_EQ(words->get_text(), "");
    ASSERT_TRUE(runMainLoopUntil([&] { return !words->get_parent()->get_visible(); }, 10));
    auto* status = dynamic_cast<Gtk::Label*>(settings.view()->findAnchor("sync-status"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(runMainLoopUntil([&] { return status->get_text() == "up to date"; }, 10));
    EXPECT_EQ(env.defaults.string("mirl.sync.server"), server.address());
    EXPECT_EQ(env.keychain.read(syncKeychainService, syncPasswordAccount), "secret words");

    // Another data folder with its own secret store, turned on with the same passphrase.
    TestEnvironment otherEnv;
    wakesLoop(otherEnv);
    BrowserApplication other(otherEnv.environment());
    other.onboardingVisible = false;
    ASSERT_NO_FATAL_FAILURE(turnOn(otherEnv, other));
    auto mine = other.profile(first);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->name, "Ada at home");
    // The other data folder was a first start: it took this one's profiles instead of adding
    // its own two to them, here and on the server.
    auto namesOf = [](const BrowserApplication& application) {
        std::vector<std::pair<Uuid, std::string>> names;
        for (const auto& p : application.profiles.get()) names.emplace_back(p.id, p.name);
        return names;
    };
    EXPECT_EQ(namesOf(other), namesOf(app));
    app.cloudSync().syncNow();
    ASSERT_TRUE(waitFor(env, [&] { return !app.cloudSync().busy.get(); }));
    EXPECT_EQ(namesOf(app),
              (std::vector<std::pair<Uuid, std::string>>{{first, "Ada at home"}, {second, "school"}}));
    auto session = readFile(otherEnv.dataDirectory() / "session.json");
    EXPECT_NE(session.find("Ada at home"), std::string::npos);

    // The server holds the key file and sealed records only; no secret is in any file here.
    auto zone = server.folder() / "app.quorvel.mirl" / "MirlSyncV1";
    for (const auto& entry : std::filesystem::directory_iterator(zone)) {
        auto text = readFile(entry.path());
        EXPECT_EQ(text.find("Ada at home"), std::string::npos) << entry.path();
    }
    for (auto* folder : {&env, &otherEnv})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder->home.path())) {
            if (!entry.is_regular_file()) continue;
            auto text = readFile(entry.path());
            EXPECT_EQ(text.find("secret words"), std::string::npos) << entry.path();
            EXPECT_EQ(text.find(passphrase), std::string::npos) << entry.path();
        }
    auto journal = otherEnv.dataDirectory() / "icloud-sync-v1.json";
    EXPECT_EQ(std::filesystem::status(journal).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// "sync now" on a server that takes its time: the pane says the pass is running until it ends.
TEST_F(SyncPaneTest, SyncNowOnASlowServerSaysItIsSyncingUntilThePassEnds) {
    FaultProxy proxy(server.port());
    auto shown = showPane();
    ASSERT_TRUE(shown);
    typeAccount(*shown);
    shown->address->set_text("http://127.0.0.1:" + std::to_string(proxy.port()) + "/dav/");
    shown->toggle->set_active(true);
    auto& sync = app.cloudSync();
    ASSERT_TRUE(waitFor(env, [&] { return !sync.busy.get() && sync.status.get() == "up to date"; }))
        << sync.status.get().value_or("");
    auto* status = dynamic_cast<Gtk::Label*>(settings.view()->findAnchor("sync-status"));
    ASSERT_TRUE(status);
    auto* now = find<Gtk::Button>(*settings.view()->pane(), "sync now");
    ASSERT_TRUE(now);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return status->get_text() == "up to date" && now->get_sensitive(); }, 10));

    // The listing waits at the server.
    proxy.setFaults([](const FaultProxy::Request& request) {
        return request.method == "PROPFIND" ? FaultProxy::Decision{FaultProxy::Fault::held, 0}
                                            : FaultProxy::Decision{};
    });
    now->activate();
    EXPECT_TRUE(waitFor(env, [&] { return status->get_text() == "syncing with your server…"; }))
        << status->get_text();
    EXPECT_TRUE(sync.busy.get());
    EXPECT_FALSE(now->get_sensitive());
    proxy.release();
    EXPECT_TRUE(waitFor(env, [&] { return !sync.busy.get() && status->get_text() == "up to date"; }))
        << status->get_text();
}

TEST_F(SyncPaneTest, AChangeRightBeforeQuittingIsInTheJournalThatTheQuitLeaves) {
    bool done = false;
    app.sync().turnOn({server.address(), "sync", "secret words"}, passphrase, [&] { done = true; });
    auto& sync = app.cloudSync();
    ASSERT_TRUE(waitFor(env, [&] { return done && sync.enabled.get() && !sync.busy.get() && sync.lastSync.get(); }))
        << sync.status.get().value_or("");

    // The quit's save, its writes run by the background and then waited for, as main.cpp does
    // once the main loop has ended: nothing runs on the main queue after the change.
    app.updateProfile(first, [](Profile& p) { p.name = "renamed as the program quits"; });
    app.saveAllInBackground();
    env.background.runAll();
    app.waitForSaves();
    auto journal = decodeDocument<ICloudSyncJournal>(readFile(env.dataDirectory() / "icloud-sync-v1.json"));
    auto name = "profile." + first.toString();
    ASSERT_TRUE(journal.documents.contains(name));
    EXPECT_EQ(journal.documents.at(name).fields.at("name").value, Bytes{"\"renamed as the program quits\""});
    EXPECT_TRUE(journal.dirty.contains(name));
}

TEST_F(SyncPaneTest, AWrongPassphraseOnASecondDataFolderLeavesSyncOff) {
    // The first folder makes the key file on the server.
    bool done = false;
    app.sync().turnOn({server.address(), "sync", "secret words"}, passphrase, [&] { done = true; });
    ASSERT_TRUE(waitFor(env, [&] { return done && !app.cloudSync().busy.get(); }))
        << done << app.cloudSync().busy.get() << app.cloudSync().status.get().value_or("");
    ASSERT_TRUE(app.cloudSync().enabled.get()) << app.cloudSync().status.get().value_or("");

    TestEnvironment otherEnv;
    wakesLoop(otherEnv);
    BrowserApplication other(otherEnv.environment());
    done = false;
    other.sync().turnOn({server.address(), "sync", "secret words"}, "harbour lantern mass",
                        [&] { done = true; });
    ASSERT_TRUE(waitFor(otherEnv, [&] { return done; }));
    EXPECT_FALSE(other.cloudSync().enabled.get());
    EXPECT_EQ(other.cloudSync().status.get(), syncWrongPassphraseText);
    EXPECT_FALSE(other.sync().account().recordKey());
}

TEST_F(SyncPaneTest, WakingFromSleepFetchesWhatAnotherComputerChanged) {
    turnOn(env, app);
    TestEnvironment otherEnv;
    wakesLoop(otherEnv);
    BrowserApplication other(otherEnv.environment());
    other.onboardingVisible = false;
    turnOn(otherEnv, other);
    ASSERT_TRUE(other.profile(first));

    // This computer renames its profile and sends it while the other one sleeps.
    app.updateProfile(first, [](Profile& p) { p.name = "renamed while the other slept"; });
    app.saveSessionNow();
    app.cloudSync().syncNow();
    ASSERT_TRUE(waitFor(env, [&] { return !app.cloudSync().busy.get(); }));
    otherEnv.settle();
    EXPECT_NE(other.profile(first)->name, "renamed while the other slept");

    otherEnv.desktop.didWake.emit();
    ASSERT_TRUE(waitFor(otherEnv, [&] {
        return other.profile(first)->name == "renamed while the other slept";
    })) << other.cloudSync().status.get().value_or("");
}

TEST_F(SyncPaneTest, ASavedChatReachesAnotherDataFolderOnceTheArchiveHasSealedIt) {
    auto chatsSync = [](BrowserApplication& application) {
        auto preferences = application.preferences();
        preferences.syncSideChats = true;
        application.setPreferences(preferences);
    };
    chatsSync(app);
    auto id = Uuid::make();
    ChatTurn turn(Uuid::make(), "asked on the first computer");
    turn.text = "answered on the first computer";
    turn.complete = true;
    turn.phase = AnswerPhase::complete;
    app.chatArchive().save(id, first, {turn});
    ASSERT_TRUE(waitFor(env, [&] { return app.chatArchive().chats->size() == 1; }));

    // The first pass finds the payload still being sealed on the worker; once it is made it is
    // staged, and sent after the usual delay.
    turnOn(env, app);
    env.settle();
    env.clock.advance(syncSendDelay);
    ASSERT_TRUE(waitFor(env, [&] { return !app.cloudSync().busy.get(); }));
    ASSERT_FALSE(app.cloudSync().status.get().value_or("").starts_with("sync failed"))
        << app.cloudSync().status.get().value_or("");

    TestEnvironment otherEnv;
    wakesLoop(otherEnv);
    BrowserApplication other(otherEnv.environment());
    other.onboardingVisible = false;
    chatsSync(other);
    ASSERT_TRUE(waitFor(otherEnv, [&] { return other.chatArchive().ready.get(); }));
    turnOn(otherEnv, other);
    ASSERT_TRUE(waitFor(otherEnv, [&] { return other.chatArchive().chats->size() == 1; }))
        << other.cloudSync().status.get().value_or("");
    const auto& arrived = other.chatArchive().chats.get()[0];
    EXPECT_EQ(arrived.id, id);
    EXPECT_EQ(arrived.profileID, first);
    ASSERT_EQ(arrived.turns.size(), 1u);
    EXPECT_EQ(arrived.turns[0].text, "answered on the first computer");

    // The server holds it sealed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server.folder())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(readFile(entry.path()).find("first computer"), std::string::npos) << entry.path();
    }
}

// The switch turns sync off and on again as often as the user likes, and on again after the
// copy on the server was removed: the keys are stored by then, so each start goes straight to
// the server from inside the switch's own change.
TEST_F(SyncPaneTest, TheSwitchTurnsSyncOffAndOnAgainAndOnAfterTheServerCopyWasRemoved) {
    auto shown = showPane();
    ASSERT_TRUE(shown);
    typeAccount(*shown);
    auto* toggle = shown->toggle;
    auto& sync = app.cloudSync();
    auto turnedOn = [&] {
        return waitFor(
            env, [&] { return sync.enabled.get() && !sync.busy.get() && sync.status.get() == "up to date"; });
    };
    toggle->set_active(true);
    ASSERT_TRUE(turnedOn()) << sync.status.get().value_or("");
    auto* status = dynamic_cast<Gtk::Label*>(settings.view()->findAnchor("sync-status"));
    ASSERT_TRUE(status);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        toggle->set_active(false);
        EXPECT_FALSE(sync.enabled.get());
        EXPECT_EQ(sync.status.get(), "sync is off");
        app.updateProfile(first, [&](Profile& p) { p.name = "renamed while off " + std::to_string(round); });
        toggle->set_active(true);
        ASSERT_TRUE(turnedOn()) << sync.status.get().value_or("");
        EXPECT_TRUE(toggle->get_active());
        EXPECT_EQ(status->get_text(), "up to date");
    }

    sync.removeCloudData();
    ASSERT_TRUE(waitFor(env, [&] { return !sync.busy.get(); }));
    EXPECT_EQ(sync.status.get(),
              "sync data removed from your server. Local profiles, tabs and settings are kept.");
    EXPECT_FALSE(toggle->get_active());
    EXPECT_FALSE(std::filesystem::exists(server.folder() / "app.quorvel.mirl" / "MirlSyncV1"));
    toggle->set_active(true);
    ASSERT_TRUE(turnedOn()) << sync.status.get().value_or("");
    EXPECT_TRUE(toggle->get_active());

    // Another data folder joins the new copy and finds the last name.
    TestEnvironment otherEnv;
    wakesLoop(otherEnv);
    BrowserApplication other(otherEnv.environment());
    other.onboardingVisible = false;
    ASSERT_NO_FATAL_FAILURE(
        turnOn(otherEnv, other, [](ICloudSync& sync) { return sync.status.get() == "up to date"; }));
    ASSERT_TRUE(other.profile(first));
    EXPECT_EQ(other.profile(first)->name, "renamed while off 1");
}

}  // namespace
}  // namespace mirl::test
