#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "SyncTestRecords.h"
#include "core/app/FirstStartProfiles.h"
#include "core/base/AtomicFile.h"
#include "core/base/Base64.h"
#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/session/SessionLoad.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/SyncAccount.h"
#include "core/sync/SyncSealing.h"
#include "core/sync/WebDAVCloudDatabase.h"
#include "support/FaultProxy.h"
#include "support/LighttpdWebDAV.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/ThreadPoolQueue.h"
#include "support/WaitingMainQueue.h"
#include "support/WebDAVPeers.h"

namespace mirl {
namespace {

using namespace synctest;

// Runs what the transfer thread posts as it comes, and holds every timer: the test decides when
// a pass runs.
class TransferQueue final : public MainQueue {
public:
    TaskID post(std::function<void()> task) override { return posted_.post(std::move(task)); }
    TaskID postAfter(std::chrono::nanoseconds delay, std::function<void()> task) override {
        std::lock_guard guard(mutex_);
        timers_[++lastTimer_] = {delay, std::move(task)};
        return lastTimer_;
    }
    void cancel(TaskID task) override {
        std::lock_guard guard(mutex_);
        timers_.erase(task);
    }
    bool hasTimer(std::chrono::nanoseconds delay) {
        std::lock_guard guard(mutex_);
        return std::any_of(timers_.begin(), timers_.end(),
                           [&](const auto& t) { return t.second.first == delay; });
    }
    // Lets the timers set for `delay` go off now.
    void fireTimers(std::chrono::nanoseconds delay) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard guard(mutex_);
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->second.first != delay) {
                    ++it;
                    continue;
                }
                due.push_back(std::move(it->second.second));
                it = timers_.erase(it);
            }
        }
        for (auto& task : due) posted_.post(std::move(task));
    }
    bool runUntil(const std::function<bool()>& done) { return posted_.runUntil(done); }

private:
    test::WaitingMainQueue posted_;
    std::mutex mutex_;
    std::map<TaskID, std::pair<std::chrono::nanoseconds, std::function<void()>>> timers_;
    // Timers count from far above the posted tasks, so that a cancel never takes a timer for a task.
    TaskID lastTimer_ = TaskID{1} << 62;
};

constexpr const char* passphrase = "river stone candle";

struct RealComputer {
    TransferQueue& queue;
    test::ManualClock& clock;
    WebDAVAccount account;
    std::string recordKey;
    test::TempDir folder;
    BrowserSnapshot state;
    // The journal's writer thread, as the program's background queue runs it.
    test::ThreadPoolQueue writer{1};
    std::unique_ptr<ICloudSync> sync;

    RealComputer(TransferQueue& q, test::ManualClock& c, WebDAVAccount a, std::string key, std::string name)
        : queue(q), clock(c), account(std::move(a)), recordKey(std::move(key)) {
        state.profiles = {profile(1, std::move(name))};
        SavedWindow window;
        window.workspaces[id(1)].tabs = {webTab(700, "https://private-reading.example/article")};
        state.windows = std::vector<SavedWindow>{window};
        ICloudSyncEnvironment environment;
        environment.queue = &queue;
        environment.clock = &clock;
        environment.journalFile = folder / "icloud-sync-v1.json";
        environment.background = &writer;
        environment.configured = [] { return true; };
        environment.makeDatabase = [this] { return std::make_shared<WebDAVCloudDatabase>(queue, account); };
        environment.recordKey = [this] { return std::optional<std::string>(recordKey); };
        environment.currentSnapshot = [this] { return std::optional<BrowserSnapshot>(state); };
        environment.stagingContext = [this] {
            return SyncStagingContext{"system", "desk", clock.now(), nullptr};
        };
        environment.chatsSync = [] { return false; };
        environment.publish = [this](const SyncApplyResult& applied) {
            state.profiles = applied.profiles;
            state.preferences = applied.preferences;
            // As the program deletes a profile given up for the copy's.
            for (const auto& gone : applied.droppedProfiles) {
                std::erase_if(state.profiles, [&](const Profile& p) { return p.id == gone; });
                if (state.windows) removeProfileFromSavedWindows(*state.windows, gone);
            }
            // What the program's session save writes.
            writeFileAtomically(folder / "session.json", encodeSnapshot(state), 0600);
        };
        // No saved passwords here: the profiles' own state decides.
        environment.untouchedProfiles = [this](std::function<void(std::set<Uuid>)> done) {
            queue.post([this, done] { done(untouchedFirstStartProfiles(state, "system")); });
        };
        sync = std::make_unique<ICloudSync>(std::move(environment));
    }

    // As a first start leaves the computer: its two profiles, a start page open in each.
    void startFresh() {
        state.profiles = makeDefaultProfiles();
        SavedWindow window;
        for (const auto& p : state.profiles) window.workspaces[p.id].tabs = {SavedTab{}};
        window.selectedProfile = state.profiles.front().id;
        state.windows = std::vector<SavedWindow>{window};
    }
    std::vector<std::string> profileNames() const {
        std::vector<std::string> names;
        for (const auto& p : state.profiles) names.push_back(p.name);
        return names;
    }
    std::vector<Uuid> profileIDs() const {
        std::vector<Uuid> ids;
        for (const auto& p : state.profiles) ids.push_back(p.id);
        return ids;
    }

    Profile& personal() {
        return *std::find_if(state.profiles.begin(), state.profiles.end(),
                             [](const Profile& p) { return p.id == id(1); });
    }
    void turnOn() {
        bool done = false;
        sync->setEnabled(true, [&] { done = true; });
        ASSERT_TRUE(queue.runUntil([&] { return done && !sync->busy.get(); }));
        ASSERT_TRUE(sync->enabled.get()) << sync->status.get().value_or("");
        // The start only posts its first pass: wait for that pass too, or the next pass asked
        // for finds sync busy and is dropped.
        ASSERT_TRUE(queue.runUntil([&] {
            return sync->lastSync.get() && !sync->busy.get() &&
                   sync->status.get() != "syncing with your server…";
        })) << sync->status.get().value_or("");
    }
    void turnOff() {
        sync->setEnabled(false);
        ASSERT_FALSE(sync->enabled.get());
        ASSERT_FALSE(sync->busy.get());
        ASSERT_EQ(sync->status.get(), "sync is off");
    }
    void removeServerData() {
        sync->removeCloudData();
        ASSERT_TRUE(sync->busy.get()) << sync->status.get().value_or("");
        ASSERT_TRUE(queue.runUntil([&] { return !sync->busy.get(); }));
        ASSERT_EQ(sync->status.get(),
                  "sync data removed from your server. Local profiles, tabs and settings are kept.");
        ASSERT_FALSE(sync->enabled.get());
    }
    void pass() {
        sync->syncNow();
        ASSERT_TRUE(sync->busy.get()) << "no pass started";
        ASSERT_TRUE(queue.runUntil([&] { return !sync->busy.get(); }));
    }
    void edit(const std::function<void(Profile&)>& change) {
        change(personal());
        sync->noteLocalChanges(state, LocalChanges{.profiles = {id(1)}});
    }
};

// The key file both computers open with the passphrase: the first makes it on the server.
std::string serverKey(TransferQueue& queue, const WebDAVAccount& account, const char* words, bool make) {
    WebDAVCloudDatabase database(queue, account);
    bool done = false;
    database.saveZone([&](std::exception_ptr) { done = true; });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
    if (make) {
        auto made = makeSyncKeys(words, 16384);
        done = false;
        database.createKeyFile(encodeDocument(made.file), [&](std::exception_ptr e) {
            EXPECT_FALSE(e);
            done = true;
        });
        EXPECT_TRUE(queue.runUntil([&] { return done; }));
        return made.keys.recordKey;
    }
    std::optional<std::string> text;
    done = false;
    database.readKeyFile([&](std::optional<std::string> body, std::exception_ptr) {
        text = std::move(body);
        done = true;
    });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
    auto file = text ? decodeSyncKeyFile(*text) : std::nullopt;
    if (!file) return {};
    auto keys = openSyncKeys(*file, words);
    return keys ? keys->recordKey : std::string();
}

TEST(TwoComputersOnWebDAV, ProfilesTravelSealedAndBothEditsSurvive) {
    test::LighttpdWebDAV server;
    TransferQueue queue;
    test::ManualClock clock;
    WebDAVAccount account{server.address(), "sync", "secret words"};

    auto keyA = serverKey(queue, account, passphrase, true);
    EXPECT_TRUE(serverKey(queue, account, "river stone candles", false).empty());  // a wrong passphrase
    auto keyB = serverKey(queue, account, passphrase, false);
    ASSERT_EQ(keyA, keyB);

    RealComputer a(queue, clock, account, keyA, "Ada’s profile");
    RealComputer b(queue, clock, account, keyB, "Ada’s profile");
    b.state.profiles[0].id = id(2);  // B starts with a profile of its own
    a.turnOn();
    b.turnOn();
    a.pass();

    // A's rename reaches B's session file.
    a.edit([](Profile& p) { p.name = "Renamed on A"; });
    a.pass();
    b.pass();
    auto sessionB = decodeSnapshot(readFile(b.folder / "session.json"));
    auto inB = std::find_if(sessionB.profiles.begin(), sessionB.profiles.end(),
                            [](const Profile& p) { return p.id == id(1); });
    ASSERT_NE(inB, sessionB.profiles.end())
        << a.sync->status.get().value_or("") << " / " << b.sync->status.get().value_or("") << " / "
        << b.state.profiles.size() << " " << sessionB.profiles.size();
    EXPECT_EQ(inB->name, "Renamed on A");

    // A renames, B retints: both keep both.
    a.edit([](Profile& p) { p.name = "Second name"; });
    b.edit([](Profile& p) { p.tint = 12; });
    a.pass();
    b.pass();
    a.pass();
    EXPECT_EQ(a.personal().name, "Second name");
    EXPECT_EQ(a.personal().tint, 12);
    EXPECT_EQ(b.personal().name, "Second name");
    EXPECT_EQ(b.personal().tint, 12);

    // Both rename: B's save meets A's newer file (the 412), and both end with one name.
    a.edit([](Profile& p) { p.name = "A's third"; });
    b.edit([](Profile& p) { p.name = "B's third"; });
    a.pass();
    b.pass();
    a.pass();
    EXPECT_EQ(a.personal().name, b.personal().name);

    // A record file removed by hand comes back.
    auto zone = server.folder() / "app.quorvel.mirl" / "MirlSyncV1";
    auto file = zone / ("profile." + id(1).toString() + ".json");
    std::filesystem::remove(file);
    a.pass();
    EXPECT_TRUE(std::filesystem::exists(file));

    // The server holds the key file and sealed records only: no name, address or password.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(server.folder() / "app.quorvel.mirl"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"MirlSyncV1", "key.json"}));
    for (const auto& entry : std::filesystem::directory_iterator(zone)) {
        auto text = readFile(entry.path());
        auto envelope = parseJson(text);
        EXPECT_EQ(envelope["recordType"].asString(), "MirlSyncDocumentV1") << entry.path();
        for (const char* secret : {"third", "Renamed", "private-reading", "secret words", passphrase})
            EXPECT_EQ(text.find(secret), std::string::npos) << entry.path() << " " << secret;
    }

    // The journals are private and hold no password or passphrase.
    for (auto* computer : {&a, &b}) {
        auto journal = computer->folder / "icloud-sync-v1.json";
        EXPECT_EQ(std::filesystem::status(journal).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        auto text = readFile(journal);
        EXPECT_EQ(text.find("secret words"), std::string::npos);
        EXPECT_EQ(text.find(passphrase), std::string::npos);
        EXPECT_EQ(text.find(base64Encode(keyA)), std::string::npos);
    }
}

struct Opened {
    std::optional<SyncKeys> keys;
    std::optional<std::string> problem;
};

Opened openKeys(TransferQueue& queue, const WebDAVAccount& account, const char* words) {
    test::ManualBackgroundQueue background;
    background.runsAtOnce = true;
    SyncKeyOpening opening(queue, background, 16384);
    bool done = false;
    Opened opened;
    opening.open(account, words, [&](std::optional<SyncKeys> keys, std::optional<std::string> problem) {
        opened = {std::move(keys), std::move(problem)};
        done = true;
    });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
    return opened;
}

TEST(SyncKeysOnWebDAV, TheFirstComputerMakesTheKeyFileTheOthersNeedTheSamePassphrase) {
    test::LighttpdWebDAV server;
    TransferQueue queue;
    WebDAVAccount account{server.address(), "sync", "secret words"};

    auto first = openKeys(queue, account, passphrase);
    ASSERT_TRUE(first.keys) << first.problem.value_or("");
    auto file = server.folder() / "app.quorvel.mirl" / "key.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    auto text = readFile(file);
    EXPECT_EQ(text.find(passphrase), std::string::npos);
    EXPECT_EQ(text.find(base64Encode(first.keys->recordKey)), std::string::npos);

    auto second = openKeys(queue, account, passphrase);
    ASSERT_TRUE(second.keys) << second.problem.value_or("");
    EXPECT_EQ(second.keys->recordKey, first.keys->recordKey);
    EXPECT_EQ(second.keys->chatKey, first.keys->chatKey);
    EXPECT_EQ(readFile(file), text);  // made once

    auto wrong = openKeys(queue, account, "river stone candles");
    EXPECT_FALSE(wrong.keys);
    EXPECT_EQ(wrong.problem, syncWrongPassphraseText);

    auto signedOut = openKeys(queue, WebDAVAccount{server.address(), "sync", "other words"}, passphrase);
    EXPECT_FALSE(signedOut.keys);
    EXPECT_EQ(signedOut.problem,
              "your server refused the user name or password — check them in sync settings");
}

// Every server the sync is tested with: the ones that tag files and honour conditions, one that
// ignores the conditions and one that gives no tags at all.
class TwoComputersOnEachServer : public testing::TestWithParam<test::WebDAVPeerKind> {
protected:
    // The sync's key, made on the server for the account.
    void SetUp() override {
        key = serverKey(queue, account, passphrase, true);
        ASSERT_FALSE(key.empty());
    }

    test::WebDAVPeer server{GetParam()};
    TransferQueue queue;
    test::ManualClock clock;
    WebDAVAccount account{server.address(), "sync", "secret words"};
    std::string key;
};

TEST_P(TwoComputersOnEachServer, ChangesTravelBothWaysAcrossOffAndOnAndARemovedCopy) {
    RealComputer a(queue, clock, account, key, "Ada’s profile");
    RealComputer b(queue, clock, account, key, "Ada’s profile");
    b.state.profiles[0].id = id(2);
    a.turnOn();
    b.turnOn();
    a.pass();
    auto nameOn = [](RealComputer& computer, int profile) {
        for (const auto& p : computer.state.profiles)
            if (p.id == id(profile)) return p.name;
        return std::string("(missing)");
    };
    auto upToDate = [](RealComputer& computer) {
        std::string dirty;
        for (const auto& name : computer.sync->journal().dirty) dirty += " " + name;
        return computer.sync->status.get().value_or("") + dirty;
    };
    ASSERT_EQ(nameOn(a, 2), "Ada’s profile") << upToDate(a) << " / " << upToDate(b);
    ASSERT_EQ(nameOn(b, 1), "Ada’s profile") << upToDate(a) << " / " << upToDate(b);

    // A change each way.
    a.edit([](Profile& p) { p.name = "from A"; });
    a.pass();
    b.pass();
    EXPECT_EQ(nameOn(b, 1), "from A") << upToDate(b);
    b.edit([](Profile& p) { p.tint = 9; });
    b.pass();
    a.pass();
    EXPECT_EQ(a.personal().tint, 9) << upToDate(a);
    EXPECT_EQ(upToDate(a), "up to date");
    EXPECT_EQ(upToDate(b), "up to date");

    // Off and on again, on each computer; what changed while off goes once sync is back.
    for (auto* computer : {&a, &b}) {
        SCOPED_TRACE(computer == &a ? "A off and on" : "B off and on");
        computer->turnOff();
        computer->personal().name = computer == &a ? "changed on A while off" : "changed on B while off";
        computer->turnOn();
        EXPECT_EQ(upToDate(*computer), "up to date");
        auto* other = computer == &a ? &b : &a;
        other->pass();
        EXPECT_EQ(nameOn(*other, 1), computer->personal().name) << upToDate(*other);
    }

    // The copy on the server removed from each computer in turn and set up again from it.
    for (auto* computer : {&a, &b}) {
        SCOPED_TRACE(computer == &a ? "removed from A" : "removed from B");
        auto* other = computer == &a ? &b : &a;
        computer->removeServerData();
        EXPECT_FALSE(std::filesystem::exists(server.folder() / "app.quorvel.mirl" / "MirlSyncV1"));
        // The other computer finds the copy gone and stops until it is turned on again.
        other->pass();
        EXPECT_FALSE(other->sync->enabled.get());
        EXPECT_EQ(upToDate(*other),
                  "Data on your server was removed. Local data is kept; turn sync on to start again.");
        computer->turnOn();
        EXPECT_EQ(upToDate(*computer), "up to date");
        other->turnOn();
        EXPECT_EQ(upToDate(*other), "up to date");
        computer->edit([](Profile& p) { p.name += " again"; });
        computer->pass();
        other->pass();
        EXPECT_EQ(nameOn(*other, 1), computer->personal().name) << upToDate(*other);
    }
}

// The profile files of the copy on the server.
std::size_t profileFiles(const test::WebDAVPeer& server) {
    std::size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(server.folder() / "app.quorvel.mirl" / "MirlSyncV1"))
        if (entry.path().filename().string().starts_with("profile.")) ++count;
    return count;
}

TEST_P(TwoComputersOnEachServer, ComputersJoiningAfterAFirstStartTakeTheCopysProfiles) {
    const std::vector<std::string> firstStart{"personal", "school"};

    // The first computer makes the copy with its own two profiles.
    RealComputer a(queue, clock, account, key, "unused");
    a.startFresh();
    a.turnOn();
    ASSERT_EQ(a.profileNames(), firstStart);
    const auto copy = a.profileIDs();
    EXPECT_EQ(profileFiles(server), 2u);

    // A second and a third computer, fresh too, join it.
    RealComputer b(queue, clock, account, key, "unused");
    b.startFresh();
    const auto ownOfB = b.profileIDs();
    b.turnOn();
    a.pass();
    RealComputer c(queue, clock, account, key, "unused");
    c.startFresh();
    c.turnOn();
    a.pass();
    b.pass();
    for (auto* computer : {&a, &b, &c}) {
        SCOPED_TRACE(computer == &a ? "A" : computer == &b ? "B" : "C");
        EXPECT_EQ(computer->profileNames(), firstStart);
        EXPECT_EQ(computer->profileIDs(), copy);
        EXPECT_EQ(computer->sync->status.get(), "up to date");
        EXPECT_TRUE(computer->sync->journal().dirty.empty());
    }
    EXPECT_EQ(profileFiles(server), 2u);
    // What B gave up never reached the server, not even as a deleted record.
    for (const auto& own : ownOfB) {
        EXPECT_FALSE(std::filesystem::exists(server.folder() / "app.quorvel.mirl" / "MirlSyncV1" /
                                             ("profile." + own.toString() + ".json")));
        EXPECT_FALSE(b.sync->journal().documents.contains("profile." + own.toString()));
    }
    // B's window shows the copy's profiles now.
    ASSERT_TRUE(b.state.windows && b.state.windows->size() <= 1);

    // The joined computers sync as any other: a rename on C reaches A and B.
    c.state.profiles[1].name = "school, renamed on C";
    c.sync->noteLocalChanges(c.state, LocalChanges{.profiles = {copy[1]}});
    c.pass();
    a.pass();
    b.pass();
    EXPECT_EQ(a.profileNames(), (std::vector<std::string>{"personal", "school, renamed on C"}));
    EXPECT_EQ(b.profileNames(), a.profileNames());
}

TEST_P(TwoComputersOnEachServer, AProfileChangedBeforeJoiningIsKeptAndReachesTheCopy) {
    RealComputer a(queue, clock, account, key, "unused");
    a.startFresh();
    a.turnOn();
    const auto copy = a.profileIDs();

    // B renamed its second profile and opened a page in its first before joining.
    RealComputer b(queue, clock, account, key, "unused");
    b.startFresh();
    b.state.profiles[1].name = "work";
    const auto work = b.state.profiles[1].id;
    b.turnOn();
    a.pass();
    const std::vector<std::string> names{"personal", "school", "work"};
    const std::vector<Uuid> ids{copy[0], copy[1], work};
    EXPECT_EQ(b.profileNames(), names);
    EXPECT_EQ(b.profileIDs(), ids);
    EXPECT_EQ(a.profileNames(), names);
    EXPECT_EQ(a.profileIDs(), ids);
    EXPECT_EQ(profileFiles(server), 3u);
    EXPECT_EQ(a.sync->status.get(), "up to date");
    EXPECT_EQ(b.sync->status.get(), "up to date");

    // A computer that used its first profiles keeps both.
    RealComputer c(queue, clock, account, key, "unused");
    c.startFresh();
    (*c.state.windows)[0].workspaces[c.state.profiles[0].id].tabs = {webTab(800, "https://reading.example/")};
    c.state.profiles[1].history = VisitHistory{Visit{}};
    const auto ownOfC = c.profileIDs();
    c.turnOn();
    a.pass();
    auto onA = a.profileIDs();
    EXPECT_EQ(std::set<Uuid>(onA.begin(), onA.end()),
              (std::set<Uuid>{copy[0], copy[1], work, ownOfC[0], ownOfC[1]}));
    EXPECT_EQ(profileFiles(server), 5u);
}

INSTANTIATE_TEST_SUITE_P(Servers, TwoComputersOnEachServer,
                         testing::Values(test::WebDAVPeerKind::lighttpd, test::WebDAVPeerKind::apache,
                                         test::WebDAVPeerKind::rclone, test::WebDAVPeerKind::sabre),
                         [](const auto& info) { return std::string(test::webDAVPeerName(info.param)); });

// Faults between this computer and its server, made by a proxy in front of a real one: each
// ends in a status that says what happened, nothing is lost, and the next pass succeeds.
// A computer that syncs with a real server through the proxy, turned on.
struct SyncThroughAFaultProxy : testing::Test {
    test::LighttpdWebDAV server;
    test::FaultProxy proxy{server.port()};
    TransferQueue queue;
    test::ManualClock clock;
    WebDAVAccount account{"http://127.0.0.1:" + std::to_string(proxy.port()) + "/dav/", "sync",
                          "secret words"};
    std::string key = serverKey(queue, account, passphrase, true);
    RealComputer a{queue, clock, account, key, "Ada’s profile"};

    void SetUp() override { a.turnOn(); }
};

TEST_F(SyncThroughAFaultProxy, EachFaultSaysWhatHappenedAndTheNextPassSendsEverything) {
    ASSERT_EQ(a.sync->status.get(), "up to date");

    using Request = test::FaultProxy::Request;
    using Fault = test::FaultProxy::Fault;
    auto always = [](Fault fault, int status = 0) {
        return [=](const Request&) { return test::FaultProxy::Decision{fault, status}; };
    };
    auto onPut = [](int status) {
        return [=](const Request& request) {
            return request.method == "PUT" ? test::FaultProxy::Decision{Fault::status, status}
                                           : test::FaultProxy::Decision{};
        };
    };
    struct Case {
        const char* fault;
        std::function<test::FaultProxy::Decision(const Request&)> decide;
        const char* status;
    };
    const Case cases[] = {
        {"the listing cut off", always(Fault::truncated),
         "your server’s answer was cut off or couldn’t be read — changes are queued"},
        {"an error of the server", always(Fault::status, 500),
         "your server reported an error (HTTP 500) — changes are queued"},
        {"every save refused", onPut(412),
         "your server refused some changes each time they were sent; local data is retained and they’re sent "
         "again at the next sync"},
        {"the password changed on the server", always(Fault::status, 401),
         "your server refused the user name or password — check them in sync settings"},
        {"the server overloaded", always(Fault::status, 503),
         "your server is temporarily unavailable — changes are queued"},
        {"the server full", onPut(507), "your server’s storage is full. Free up space, then sync again."},
        {"a method the server refuses", always(Fault::status, 405),
         "your server refused the request (HTTP 405) — changes are queued"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        proxy.setFaults(c.decide);
        a.edit([&](Profile& p) { p.name = c.fault; });
        a.pass();
        EXPECT_EQ(a.sync->status.get(), c.status);
        EXPECT_TRUE(a.sync->enabled.get());
        EXPECT_FALSE(a.sync->journal().dirty.empty());
        proxy.setFaults(nullptr);
        a.pass();
        EXPECT_EQ(a.sync->status.get(), "up to date");
        EXPECT_TRUE(a.sync->journal().dirty.empty());
    }

    // What reached the server is the last name, sealed: another computer reads it.
    RealComputer b(queue, clock, account, key, "B’s own");
    b.turnOn();
    EXPECT_EQ(b.personal().name, "a method the server refuses");
}

// The other computers' changes can't be seen while the listing fails: a save that goes through
// meanwhile doesn't make the computer "up to date".
TEST_F(SyncThroughAFaultProxy, AFailingListingStaysShownWhileSavesGoThrough) {
    using Request = test::FaultProxy::Request;
    using Fault = test::FaultProxy::Fault;
    struct Case {
        const char* fault;
        test::FaultProxy::Decision listing;
        const char* status;
    };
    const Case cases[] = {
        {"the listing cut off",
         {Fault::truncated, 0},
         "your server’s answer was cut off or couldn’t be read — changes are queued"},
        {"the listing refused", {Fault::status, 403}, "your server isn’t configured for sync"},
        {"the listing failing",
         {Fault::status, 500},
         "your server reported an error (HTTP 500) — changes are queued"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        proxy.setFaults([&](const Request& request) {
            return request.method == "PROPFIND" ? c.listing : test::FaultProxy::Decision{};
        });
        a.pass();
        EXPECT_EQ(a.sync->status.get(), c.status);
        auto synced = a.sync->lastSync.get();

        // A change is saved a moment later, on its own.
        auto before = proxy.requests().size();
        a.edit([&](Profile& p) { p.name = c.fault; });
        ASSERT_TRUE(queue.runUntil([&] { return queue.hasTimer(syncSendDelay); }));
        queue.fireTimers(syncSendDelay);
        ASSERT_TRUE(queue.runUntil([&] { return a.sync->journal().dirty.empty() && !a.sync->busy.get(); }))
            << a.sync->status.get().value_or("");
        auto sent = proxy.requests();
        EXPECT_TRUE(std::any_of(sent.begin() + before, sent.end(), [](const Request& r) {
            return r.method == "PUT" && r.path.find("profile.") != std::string::npos;
        }));
        EXPECT_EQ(a.sync->status.get(), c.status);
        EXPECT_EQ(a.sync->lastSync.get(), synced);

        // The listing back: up to date.
        proxy.setFaults(nullptr);
        a.pass();
        EXPECT_EQ(a.sync->status.get(), "up to date");
    }
}

// "sync now" on a server that takes its time: the pass says it is syncing until it ends.
TEST_F(SyncThroughAFaultProxy, APassSaysItIsSyncingUntilItEnds) {
    ASSERT_EQ(a.sync->status.get(), "up to date");
    a.edit([](Profile& p) { p.name = "renamed"; });
    a.sync->syncNow();
    ASSERT_TRUE(a.sync->busy.get());
    // Nothing has come back yet: the listing is still on its way.
    EXPECT_EQ(a.sync->status.get(), "syncing with your server…");
    ASSERT_TRUE(queue.runUntil([&] { return !a.sync->busy.get(); }));
    EXPECT_EQ(a.sync->status.get(), "up to date");

    // A change saved on its own says so too while it goes.
    a.edit([](Profile& p) { p.name = "renamed again"; });
    ASSERT_TRUE(queue.runUntil([&] { return queue.hasTimer(syncSendDelay); }));
    queue.fireTimers(syncSendDelay);
    ASSERT_TRUE(queue.runUntil([&] { return a.sync->busy.get(); }));
    EXPECT_EQ(a.sync->status.get(), "syncing with your server…");
    ASSERT_TRUE(queue.runUntil([&] { return !a.sync->busy.get(); }));
    EXPECT_EQ(a.sync->status.get(), "up to date");
}

// The account knows its server wants Basic: over loopback (as over https) the password goes
// with the first request, so nothing is sent twice after a challenge.
TEST_F(SyncThroughAFaultProxy, EveryRequestCarriesItsCredentialsFromTheFirst) {
    a.edit([](Profile& p) { p.name = "renamed"; });
    a.pass();
    ASSERT_EQ(a.sync->status.get(), "up to date");
    auto requests = proxy.requests();
    ASSERT_GT(requests.size(), 5u);
    std::map<std::string, int> puts;
    for (const auto& request : requests) {
        EXPECT_TRUE(request.hasCredentials) << request.method << " " << request.path;
        if (request.method == "PUT") ++puts[request.path.substr(request.path.rfind('/') + 1)];
    }
    // Each body went once: the key file, and the profile when sync came on and after the rename.
    EXPECT_EQ(puts["key.json"], 1);
    EXPECT_EQ(puts["profile." + id(1).toString() + ".json"], 2);
    for (const auto& [file, count] : puts) EXPECT_LE(count, 2) << file;
}

// Servers that want Digest: after the first request every one carries its answer, reusing the
// server's nonce with a growing count, so no request is sent twice.
struct DigestServer {
    test::WebDAVPeerKind kind;
    test::WebDAVSignIn signIn;
    const char* name;
};

class SyncWithADigestServer : public testing::TestWithParam<DigestServer> {
protected:
    test::WebDAVPeer server{GetParam().kind, "sync", "secret words", GetParam().signIn};
    test::FaultProxy proxy{server.port()};
    TransferQueue queue;
    test::ManualClock clock;
    std::string address = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/dav/";
};

TEST_P(SyncWithADigestServer, OnlyTheFirstRequestIsChallenged) {
    WebDAVAccount account{address, "sync", "secret words"};
    // Set up as the sync pane does: the key file made with the passphrase.
    auto opened = openKeys(queue, account, passphrase);
    ASSERT_TRUE(opened.keys) << opened.problem.value_or("");
    RealComputer a(queue, clock, account, opened.keys->recordKey, "Ada’s profile");
    a.turnOn();
    for (int i = 0; i < 4; ++i) {
        a.edit([&](Profile& p) { p.name = "renamed " + std::to_string(i); });
        a.pass();
        EXPECT_EQ(a.sync->status.get(), "up to date");
    }
    RealComputer b(queue, clock, account, opened.keys->recordKey, "B’s own");
    b.state.profiles[0].id = id(2);
    b.turnOn();
    EXPECT_EQ(b.personal().name, "renamed 3");

    auto requests = proxy.requests();
    ASSERT_GT(requests.size(), 20u);
    int challenged = 0;
    for (const auto& request : requests) challenged += request.answered == 401;
    EXPECT_EQ(challenged, 1);
    EXPECT_EQ(requests.front().answered, 401);
    // The first request changed nothing: the set-up learnt how to sign in before making anything.
    EXPECT_EQ(requests.front().method, "PROPFIND");
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_NE(asciiLowercased(requests[i].head).find("authorization: digest "), std::string::npos)
            << requests[i].method << " " << requests[i].path;
        EXPECT_FALSE(requests[i].method == "PUT" && requests[i].bodyBytes == 0) << requests[i].path;
    }
    EXPECT_TRUE(decodeSyncKeyFile(readFile(server.folder() / "app.quorvel.mirl" / "key.json")));
}

TEST_P(SyncWithADigestServer, AWrongPasswordChangesNothingOnTheServer) {
    auto opened = openKeys(queue, WebDAVAccount{address, "sync", "other words"}, passphrase);
    EXPECT_FALSE(opened.keys);
    EXPECT_EQ(opened.problem, "your server refused the user name or password — check them in sync settings");
    auto requests = proxy.requests();
    EXPECT_LE(requests.size(), 2u);
    for (const auto& request : requests) EXPECT_EQ(request.method, "PROPFIND");
    EXPECT_FALSE(std::filesystem::exists(server.folder() / "app.quorvel.mirl"));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SyncWithADigestServer,
    testing::Values(DigestServer{test::WebDAVPeerKind::lighttpd, test::WebDAVSignIn::digest, "lighttpd_MD5"},
                    DigestServer{test::WebDAVPeerKind::lighttpd, test::WebDAVSignIn::digestSHA256,
                                 "lighttpd_SHA256"},
                    DigestServer{test::WebDAVPeerKind::apache, test::WebDAVSignIn::digest, "apache_MD5"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirl
