/*
 * Takes SoftwareUpdateManager and a real SoftwareUpdater through update cycles while one Harness
 * plays the clock, feed, downloads, alerts and installer. make() builds the manager with callbacks
 * that hold the harness's address, so the harness must stay in place for as long as the manager
 * lives. Feed and download results arrive through the manual queue: a test acts, runs the queue
 * until idle, then compares counters and recorded lists. Stored settings belong to the harness and
 * outlast a manager, so a second make() acts as a restart.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "core/base/UserDefaults.h"
#include "core/onboarding/LegalDocument.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "core/updates/UpdateInstallationState.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryUserDefaults.h"
#include "support/RecordingUpdateDriver.h"
#include "support/TempDir.h"
#include "support/UpdateArchives.h"

using namespace mirl;

namespace {

// The feed's length, its signature and the downloaded file all come from these bytes, so they
// agree. The length 7 written out in Harness::item is their size and must change with them.
const std::string archiveBytes = "archive";

class RecordingInstaller final : public UpdateInstaller {
public:
    UpdateInstallMode installMode = UpdateInstallMode::selfInstall;
    std::vector<std::string> installed;
    bool relaunched = false;
    UpdateInstallMode mode() const override { return installMode; }
    void install(const std::filesystem::path& archive, const UpdateItem& item) override {
        // The archive is read during the call, because the file is gone from the cache once the
        // cycle ends. The item must have a version, which is dereferenced here.
        installed.push_back(*item.version + " " + test::readFile(archive));
    }
    void relaunchAfterExit() override { relaunched = true; }
};

// A manager with its real updater, whose feed, downloads and alert the test plays.
struct Harness {
    // Declared before the queue, which is built on it.
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    test::MemoryUserDefaults defaults;
    test::RecordingUpdateDriver standard;
    test::SigningKey key;
    test::TempDir cache;
    RecordingInstaller installer;
    std::deque<std::string> feeds;
    // The feed served last. It is served again once feeds runs empty, so a single entry answers
    // any number of reads.
    std::string lastFeed;
    std::exception_ptr feedError;
    int feedReads = 0;
    int downloads = 0;
    // Looked up at each question, so a test can accept the terms after make().
    bool accepted = true;
    std::vector<std::string> alerts;
    // Taken from the front, one for each alert; with none left an alert is answered "later".
    std::deque<UpdateAlertResult> alertAnswers;
    int returnWindows = 0;
    int terminated = 0;
    // Declared last and so destroyed first, while the queue, defaults and driver it points to
    // still exist.
    std::unique_ptr<SoftwareUpdateManager> manager;

    // One item for each version, in the order given, all signed over the same bytes. An empty list
    // gives a channel without items, which a check reports as up to date.
    std::string feed(const std::vector<std::string>& versions) const {
        std::string items;
        for (const auto& version : versions)
            items += "<item><version>" + version +
                     "</version><enclosure url=\"https://updates.example.com/mirl-" + version +
                     ".tar.gz\" length=\"" + std::to_string(archiveBytes.size()) + "\" edSignature=\"" +
                     key.sign(archiveBytes) + "\"/></item>";
        return "<rss><channel>" + items + "</channel></rss>";
    }

    UpdateConfiguration configuration() const {
        return {Url::parse("https://updates.example.com/feed.xml"), key.publicKey()};
    }

    // Counts the read and picks its body now, but answers in a later turn of the queue, so callers
    // must cope with an answer that comes after they return. Body and error are copied at this
    // point; what a test changes afterwards affects only later reads.
    void fetch(const Url&, SoftwareUpdater::FeedCompletion completion) {
        ++feedReads;
        if (!feeds.empty()) {
            lastFeed = feeds.front();
            feeds.pop_front();
        }
        queue.post([this, completion, body = lastFeed, error = feedError] { completion(error, body); });
    }

    // Calling this again replaces the manager: the new one is built before the old one is
    // destroyed, and the counters, lists and defaults carry over.
    void make(std::string bundle = std::string(regularBundleIdentifier),
              std::optional<UpdateConfiguration> config = std::nullopt) {
        SoftwareUpdateManager::Services services;
        services.queue = &queue;
        services.defaults = &defaults;
        services.bundleIdentifier = bundle;
        services.configuration = config ? *config : configuration();
        services.systemVersion = "12.0.0";
        services.termsAccepted = [this] { return accepted; };
        services.standardDriver = &standard;
        // The manager's own reads and the updater's go through the same fetch. They draw on one
        // list of feeds and one counter, so a test must queue its feeds in the order in which both
        // sides read.
        services.fetchFeed = [this](const Url& url, SoftwareUpdater::FeedCompletion done) {
            fetch(url, done);
        };
        services.recordReturnWindow = [this] { ++returnWindows; };
        // Unlike the feed, the alert is answered before this call returns.
        services.showUpdateAlert = [this](const std::string& version, bool ready, auto answer) {
            alerts.push_back(version + (ready ? " ready" : " not ready"));
            UpdateAlertResult result = UpdateAlertResult::later;
            if (!alertAnswers.empty()) {
                result = alertAnswers.front();
                alertAnswers.pop_front();
            }
            answer(result);
        };
        services.terminate = [this] { ++terminated; };
        services.makeUpdater = [this](const UpdateConfiguration& config, UpdateUserDriver& driver,
                                      UpdaterDelegate& delegate) {
            // Starts from the common test services and replaces only the feed, the download, the
            // installer and the cache folder.
            auto updater = test::testUpdaterServices(queue, defaults, config);
            updater.fetchFeed = [this](const Url& url, SoftwareUpdater::FeedCompletion done) {
                fetch(url, done);
            };
            // The file is complete before the completion is posted, and a null error means
            // success. The returned pointer is empty, so there is no download object to hold on
            // to.
            updater.download = [this](UpdateDownload::Request request, UpdateDownload::Progress,
                                      UpdateDownload::Completion done) {
                ++downloads;
                std::ofstream(request.file, std::ios::binary) << archiveBytes;
                queue.post([done] { done(nullptr); });
                return std::shared_ptr<UpdateDownload>();
            };
            updater.installer = &installer;
            updater.cacheFolder = cache / "updates";
            return std::make_unique<SoftwareUpdater>(std::move(updater), driver, delegate);
        };
        manager = std::make_unique<SoftwareUpdateManager>(std::move(services));
        // Runs whatever construction posted, so each test begins with an idle queue.
        queue.runUntilIdle();
    }

    // An offer for tests that call the user driver directly, without an updater having read it
    // from a feed.
    UpdateItem item(const std::string& version) const {
        UpdateItem offered;
        offered.version = version;
        offered.displayVersion = version;
        offered.enclosure =
            UpdateEnclosure{"https://updates.example.com/a.tar.gz", 7, key.sign(archiveBytes)};
        return offered;
    }
};

}  // namespace

TEST(SoftwareUpdateManager, OnlyTheOrdinaryEditionWithAFeedAndKeyHasAnUpdater) {
    Harness h;
    struct Case {
        const char* name;
        std::string bundle;
        UpdateConfiguration configuration;
        bool supported;
    };
    // Each unsupported row spoils one thing only: the identifier, compared with its letter case,
    // the feed, which must be there and use https, or the key.
    const Case cases[] = {
        {"ordinary", std::string(regularBundleIdentifier), h.configuration(), true},
        {"demonstration edition", std::string(vardelBundleIdentifier), h.configuration(), false},
        {"case-different id", "app.quorvel.Mirl", h.configuration(), false},
        {"no feed", std::string(regularBundleIdentifier), {std::nullopt, h.key.publicKey()}, false},
        {"http feed",
         std::string(regularBundleIdentifier),
         {Url::parse("http://updates.example.com/f"), h.key.publicKey()},
         false},
        {"no key", std::string(regularBundleIdentifier), {h.configuration().feedURL, ""}, false},
        {"short key", std::string(regularBundleIdentifier), {h.configuration().feedURL, "AAAA"}, false},
    };
    for (const auto& c : cases) {
        h.make(c.bundle, c.configuration);
        auto& m = *h.manager;
        EXPECT_EQ(m.supportsUpdateChecks, c.supported) << c.name;
        EXPECT_EQ(m.enabled, c.supported) << c.name;
        EXPECT_EQ(m.updater() != nullptr, c.supported) << c.name;
        // Without an updater both calls must do nothing, and started() stays false.
        m.start();
        m.checkForUpdates();
        h.queue.runUntilIdle();
        EXPECT_EQ(m.canCheckForUpdates.get(), c.supported) << c.name;
        EXPECT_EQ(m.started(), c.supported) << c.name;
        EXPECT_FALSE(m.availableVersion.get()) << c.name;
    }
}

TEST(SoftwareUpdateManager, TheAutomaticSettingsFollowEachOther) {
    Harness h;
    h.make();
    auto& m = *h.manager;
    // A fresh installation checks automatically and doesn't install automatically; nothing is written.
    EXPECT_TRUE(m.automaticallyChecksForUpdates().get());
    EXPECT_FALSE(m.automaticallyInstallsUpdates().get());
    // Defaults are used without being stored, and setting a value that already holds, as the next
    // line does, stores nothing either.
    EXPECT_TRUE(h.defaults.values.empty());
    m.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(h.defaults.values.empty());

    m.setAutomaticallyChecksForUpdates(false);
    // Read before the queue runs: the change reaches the updater within the call.
    EXPECT_FALSE(m.updater()->automaticallyChecksForUpdates.get());
    std::vector<std::string> order;
    m.updater()->automaticallyChecksForUpdates.changed().connect([&] { order.push_back("checks"); });
    m.updater()->automaticallyDownloadsUpdates.changed().connect([&] { order.push_back("downloads"); });
    // Checks are off at this point, so this one call turns on both settings. Checks must come on
    // first, since installing automatically depends on them, and the recorded order proves it.
    m.setAutomaticallyInstallsUpdates(true);
    h.queue.runUntilIdle();
    EXPECT_TRUE(m.automaticallyChecksForUpdates().get());
    EXPECT_TRUE(m.automaticallyInstallsUpdates().get());
    EXPECT_EQ(h.defaults.boolValue(automaticallyChecksForUpdatesKey), true);
    EXPECT_EQ(h.defaults.boolValue(automaticallyInstallsUpdatesKey), true);
    EXPECT_EQ(order, (std::vector<std::string>{"checks", "downloads"}));

    // The other direction: turning checks off takes automatic installs with it, so the stored pair
    // never says to install without checking.
    m.setAutomaticallyChecksForUpdates(false);
    h.queue.runUntilIdle();
    EXPECT_FALSE(m.automaticallyInstallsUpdates().get());
    EXPECT_EQ(h.defaults.boolValue(automaticallyChecksForUpdatesKey), false);
    EXPECT_EQ(h.defaults.boolValue(automaticallyInstallsUpdatesKey), false);

    // A new manager reads what was stored; the updater's own changes come back.
    h.make();
    EXPECT_FALSE(h.manager->automaticallyChecksForUpdates().get());
    // A change made on the updater itself reaches the manager's setting once the queue has run.
    h.manager->updater()->automaticallyChecksForUpdates.set(true);
    h.queue.runUntilIdle();
    EXPECT_TRUE(h.manager->automaticallyChecksForUpdates().get());
}

TEST(SoftwareUpdateManager, StartsOnlyAfterTheTermsAndChecksInTheBackgroundWhenAllowed) {
    Harness h;
    h.accepted = false;
    h.feeds = {h.feed({})};
    h.make();
    auto& m = *h.manager;
    // Before the terms are accepted both calls have no effect at all: no feed is read and no
    // return window recorded.
    m.start();
    m.checkForUpdates();
    h.queue.runUntilIdle();
    EXPECT_FALSE(m.started());
    EXPECT_FALSE(m.canCheckForUpdates.get());
    EXPECT_EQ(h.returnWindows, 0);
    EXPECT_EQ(h.feedReads, 0);

    // Nothing tells the manager that the terms were accepted, so start() has to be called again.
    h.accepted = true;
    m.start();
    h.queue.runUntilIdle();
    EXPECT_TRUE(m.started());
    EXPECT_EQ(h.feedReads, 1);  // the background check at start
    EXPECT_TRUE(h.standard.shown.empty());
    EXPECT_TRUE(m.canCheckForUpdates.get());
    // Every hour after that, while automatic checks are on.
    h.queue.advance(std::chrono::seconds(3600));
    EXPECT_EQ(h.feedReads, 2);
    m.setAutomaticallyChecksForUpdates(false);
    h.queue.runUntilIdle();
    h.queue.advance(std::chrono::seconds(7200));
    EXPECT_EQ(h.feedReads, 2);

    // A check by the user still runs with automatic checks off. It is the first to record a return
    // window and to show anything, as the background checks found no items and stayed silent.
    m.checkForUpdates();
    h.queue.runUntilIdle();
    EXPECT_EQ(h.returnWindows, 1);
    EXPECT_EQ(h.standard.shown, (std::vector<std::string>{"checking", "up to date"}));
}

TEST(SoftwareUpdateManager, ADevelopmentBuildRefusesBackgroundChecks) {
    Harness h;
    h.make();
    // The result is the reason for a refusal, so an empty one means the check may go ahead.
    EXPECT_FALSE(h.manager->mayPerformUpdateCheck(UpdateCheckKind::userInitiated));
    EXPECT_FALSE(h.manager->mayPerformUpdateCheck(UpdateCheckKind::background));
    h.make(std::string(vardelBundleIdentifier));
    EXPECT_EQ(h.manager->mayPerformUpdateCheck(UpdateCheckKind::background),
              "development builds only support manual update checks");
}

TEST(SoftwareUpdateManager, TheEndOfACycleRunsTheRefreshItWasAskedFor) {
    struct Case {
        std::optional<bool> refresh;
        int reads;
        std::vector<std::string> shown;
    };
    // The refresh has three states: true runs a check the user sees, false a silent one, and no
    // value runs none.
    const Case cases[] = {
        {true, 1, {"checking", "up to date"}},
        {false, 1, {}},
        {std::nullopt, 0, {}},
    };
    for (const auto& c : cases) {
        Harness h;
        // Keeps start() from reading the feed, so feedReads counts the refresh alone.
        h.defaults.setBool(automaticallyChecksForUpdatesKey, false);
        h.feeds = {h.feed({})};
        h.make();
        h.manager->start();
        h.queue.runUntilIdle();
        // The end of a cycle must remove the skipped version in all three cases, even when no
        // refresh follows.
        h.defaults.setString(skippedVersionKeys[0], "2.0");
        h.manager->refreshAfterSession = c.refresh;
        h.manager->didFinishUpdateCycle(UpdateCheckKind::background, nullptr);
        h.queue.runUntilIdle();
        EXPECT_FALSE(h.defaults.string(skippedVersionKeys[0]));
        // The request is used up when it is taken; left in place, the cycle it starts would ask
        // for another at its own end.
        EXPECT_FALSE(h.manager->refreshAfterSession);
        EXPECT_EQ(h.feedReads, c.reads);
        EXPECT_EQ(h.standard.shown, c.shown);
    }
}

TEST(SoftwareUpdateManager, TheDriverAnswersEachStageAndKind) {
    using Stage = UpdateStage;
    using Alert = UpdateAlertResult;
    struct Case {
        const char* name;
        bool userInitiated;
        Stage stage;
        std::vector<std::vector<std::string>> feeds;  // what each read finds
        std::vector<Alert> answers;
        UpdateChoice reply;
        int reads;
        std::vector<std::string> alerts;
        std::optional<std::string> card;
        // Set only where a newer version turned up, and then it equals userInitiated, so the
        // follow-up check is as visible as the one it replaces.
        std::optional<bool> refresh;
        // True in the rows whose first read still finds 2.0 the newest; an offer found stale at
        // once, or taken without a read, leaves the standard driver alone.
        bool dismissedStandard;
    };
    // A background offer not yet downloaded is put on the card without a read. The others read the
    // feed first: a newer version skips the offer, and a current one goes to the alert if the user
    // asked. Choosing install reads once more, so 2.1 published while the alert was up turns
    // install into skip. "Later" means dismiss, except while installing, where it means skip.
    const Case cases[] = {
        {"background, not downloaded",
         false,
         Stage::notDownloaded,
         {},
         {},
         UpdateChoice::dismiss,
         0,
         {},
         "2.0",
         {},
         false},
        {"background, downloaded, current",
         false,
         Stage::downloaded,
         {{"2.0"}},
         {},
         UpdateChoice::dismiss,
         1,
         {},
         "2.0",
         {},
         true},
        {"background, downloaded, stale",
         false,
         Stage::downloaded,
         {{"2.1"}},
         {},
         UpdateChoice::skip,
         1,
         {},
         std::nullopt,
         false,
         false},
        {"user, not downloaded, later",
         true,
         Stage::notDownloaded,
         {{"2.0"}},
         {Alert::later},
         UpdateChoice::dismiss,
         1,
         {"2.0 not ready"},
         "2.0",
         {},
         true},
        {"user, downloaded, later",
         true,
         Stage::downloaded,
         {{"2.0"}},
         {Alert::later},
         UpdateChoice::dismiss,
         1,
         {"2.0 ready"},
         "2.0",
         {},
         true},
        {"user, installing, later",
         true,
         Stage::installing,
         {{"2.0"}},
         {Alert::later},
         UpdateChoice::skip,
         1,
         {"2.0 ready"},
         "2.0",
         {},
         true},
        {"user, install",
         true,
         Stage::notDownloaded,
         {{"2.0"}, {"2.0"}},
         {Alert::install},
         UpdateChoice::install,
         2,
         {"2.0 not ready"},
         "2.0",
         {},
         true},
        {"user, install, published meanwhile",
         true,
         Stage::notDownloaded,
         {{"2.0"}, {"2.1"}},
         {Alert::install},
         UpdateChoice::skip,
         2,
         {"2.0 not ready"},
         std::nullopt,
         true,
         true},
        {"user, stale at once",
         true,
         Stage::downloaded,
         {{"2.0", "2.1"}},
         {},
         UpdateChoice::skip,
         1,
         {},
         std::nullopt,
         true,
         false},
        {"user, only ineligible items",
         true,
         Stage::notDownloaded,
         {{"1.9", "2.0"}},
         {Alert::later},
         UpdateChoice::dismiss,
         1,
         {"2.0 not ready"},
         "2.0",
         {},
         true},
    };
    for (const auto& c : cases) {
        Harness h;
        for (const auto& versions : c.feeds) h.feeds.push_back(h.feed(versions));
        h.alertAnswers.assign(c.answers.begin(), c.answers.end());
        h.make();
        std::optional<UpdateChoice> reply;
        // Counted apart from the value, because an offer must be answered exactly once.
        int replies = 0;
        h.manager->userDriver()->showUpdateFound(h.item("2.0"), {c.userInitiated, c.stage},
                                                 [&](UpdateChoice choice) {
                                                     reply = choice;
                                                     ++replies;
                                                 });
        h.queue.runUntilIdle();
        EXPECT_EQ(replies, 1) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(h.feedReads, c.reads) << c.name;
        EXPECT_EQ(h.alerts, c.alerts) << c.name;
        EXPECT_EQ(h.manager->availableVersion.get(), c.card) << c.name;
        // Still readable here because no cycle ends in this test; didFinishUpdateCycle would clear
        // it.
        EXPECT_EQ(h.manager->refreshAfterSession, c.refresh) << c.name;
        bool dismissed = !h.standard.shown.empty() && h.standard.shown.front() == "dismissed";
        EXPECT_EQ(dismissed, c.dismissedStandard) << c.name;
    }
}

TEST(SoftwareUpdateManager, AFeedThatCantBeReadIsShownAndPutsTheOfferAside) {
    Harness h;
    // The only feed, so the second read below gets the same body and fails in the same way.
    h.feeds = {"<rss><item/></rss>"};
    h.make();
    std::vector<UpdateChoice> replies;
    h.manager->userDriver()->showUpdateFound(h.item("2.0"), {true, UpdateStage::notDownloaded},
                                             [&](UpdateChoice choice) { replies.push_back(choice); });
    h.queue.runUntilIdle();
    // A failed read dismisses the offer before the user sees an alert; at the ready stage the same
    // failure answers skip.
    EXPECT_EQ(replies, std::vector<UpdateChoice>{UpdateChoice::dismiss});
    EXPECT_EQ(h.standard.errors, std::vector<std::string>{"cannot parse response"});
    EXPECT_TRUE(h.alerts.empty());

    h.manager->userDriver()->showReadyToInstall([&](UpdateChoice choice) { replies.push_back(choice); });
    h.queue.runUntilIdle();
    EXPECT_EQ(replies.back(), UpdateChoice::skip);
    EXPECT_EQ(h.standard.errors.size(), 2u);
}

TEST(SoftwareUpdateManager, TheReadyToInstallAnswerAsksOnceMore) {
    struct Case {
        const char* name;
        bool offered;
        std::vector<std::string> feed;
        std::optional<UpdateAlertResult> answer;
        UpdateChoice reply;
        std::vector<std::string> alerts;
    };
    // "Later" skips here, where the first alert would dismiss. With nothing offered there is no
    // version to compare or to name, so the alert text starts with a space.
    const Case cases[] = {
        {"current, install", true, {"2.0"}, UpdateAlertResult::install, UpdateChoice::install, {"2.0 ready"}},
        {"current, later", true, {"2.0"}, UpdateAlertResult::later, UpdateChoice::skip, {"2.0 ready"}},
        {"stale", true, {"2.1"}, std::nullopt, UpdateChoice::skip, {}},
        {"nothing offered yet",
         false,
         {"2.1"},
         UpdateAlertResult::install,
         UpdateChoice::install,
         {" ready"}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.feeds = {h.feed({"2.0"}), h.feed(c.feed)};
        if (c.answer) h.alertAnswers = {*c.answer};
        h.make();
        auto& driver = *h.manager->userDriver();
        if (c.offered) {
            driver.showUpdateFound(h.item("2.0"), {false, UpdateStage::notDownloaded}, [](UpdateChoice) {});
            // A background offer not yet downloaded reads no feed, so the 2.0 entry is dropped by
            // hand and the next read finds the case's own feed.
            h.feeds.pop_front();
        }
        std::optional<UpdateChoice> reply;
        driver.showReadyToInstall([&](UpdateChoice choice) { reply = choice; });
        h.queue.runUntilIdle();
        EXPECT_EQ(reply, c.reply) << c.name;
        EXPECT_EQ(h.alerts, c.alerts) << c.name;
    }
    auto text = updateAlertText("2.0", false);
    EXPECT_EQ(text.message, "mirl 2.0 is available");
    EXPECT_EQ(text.informative, "install the latest update when you’re ready.");
    EXPECT_EQ(text.installButton, "install");
    EXPECT_EQ(text.laterButton, "remind me later");
    // An empty version is put in as it is, which leaves two spaces in the message.
    text = updateAlertText("", true);
    EXPECT_EQ(text.message, "mirl  is available");
    EXPECT_EQ(text.informative, "install the update and reopen mirl.");
    EXPECT_EQ(text.installButton, "install and relaunch");
}

TEST(SoftwareUpdateManager, AUserCheckDownloadsVerifiesInstallsAndRelaunches) {
    Harness h;
    h.defaults.setBool(automaticallyChecksForUpdatesKey, false);
    // The newer of the two items must win, and this one feed serves all four reads.
    h.feeds = {h.feed({"1.5", "2.0"})};
    // The first answer starts the download, the second the installation.
    h.alertAnswers = {UpdateAlertResult::install, UpdateAlertResult::install};
    h.make();
    // No start() comes before this: a check by the user is enough to get the updater going.
    h.manager->checkForUpdates();
    h.queue.runUntilIdle();
    EXPECT_EQ(h.alerts, (std::vector<std::string>{"2.0 not ready", "2.0 ready"}));
    EXPECT_EQ(h.installer.installed, std::vector<std::string>{"2.0 archive"});
    EXPECT_TRUE(h.installer.relaunched);
    EXPECT_TRUE(UpdateInstallationState::shared().value());
    // The harness only counts the request to quit, so the test can go on and look at the result.
    EXPECT_EQ(h.terminated, 1);
    EXPECT_EQ(h.feedReads,
              4);  // the updater's read, then one before each of the two alerts and after the first
    // Each "dismissed" clears the standard driver's display before one of the two alerts.
    EXPECT_EQ(h.standard.shown,
              (std::vector<std::string>{"checking", "dismissed", "downloading", "dismissed", "installing"}));
    EXPECT_FALSE(std::filesystem::exists(h.cache / "updates" / "mirl-update.tar.gz"));
}

TEST(SoftwareUpdateManager, ABackgroundCheckWithAutomaticInstallsDownloadsFirst) {
    Harness h;
    // Only this setting is stored; automatic checks are on by default, so start() checks in the
    // background.
    h.defaults.setBool(automaticallyInstallsUpdatesKey, true);
    h.feeds = {h.feed({"2.0"})};
    h.make();
    h.manager->start();
    h.queue.runUntilIdle();
    EXPECT_EQ(h.downloads, 1);
    // The updater's own read, then the one that confirms the downloaded version is still the
    // newest. It ends with the version on the card and no alert.
    EXPECT_EQ(h.feedReads, 2);
    EXPECT_EQ(h.standard.shown, (std::vector<std::string>{"downloading", "dismissed"}));
    EXPECT_EQ(h.manager->availableVersion.get(), "2.0");
    EXPECT_TRUE(h.alerts.empty());
    EXPECT_TRUE(h.manager->canCheckForUpdates.get());

    // A package-managed copy never downloads in the background.
    Harness p;
    p.defaults.setBool(automaticallyInstallsUpdatesKey, true);
    p.installer.installMode = UpdateInstallMode::packageManager;
    p.feeds = {p.feed({"2.0"})};
    // Two answers lie ready so that an alert shown by mistake would run on into a download and an
    // install, which the checks below would catch.
    p.alertAnswers = {UpdateAlertResult::install, UpdateAlertResult::install};
    p.make();
    p.manager->start();
    p.queue.runUntilIdle();
    EXPECT_EQ(p.downloads, 0);
    EXPECT_EQ(p.manager->availableVersion.get(), "2.0");
    // A check of the user's says where the version comes from, before anything offers to
    // install it: no alert, no download, nothing installed.
    p.manager->checkForUpdates();
    p.queue.runUntilIdle();
    EXPECT_TRUE(p.alerts.empty());
    EXPECT_EQ(p.downloads, 0);
    EXPECT_TRUE(p.installer.installed.empty());
    EXPECT_FALSE(p.installer.relaunched);
    // Only the last entry is compared, as the check shows its progress before it.
    EXPECT_EQ(p.standard.shown.back(),
              "package: mirl 2.0 is available: mirl is managed by your package manager. update it there.");
    EXPECT_EQ(p.terminated, 0);
    EXPECT_TRUE(p.manager->canCheckForUpdates.get());
}
