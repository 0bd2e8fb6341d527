/*
 * Exercises the update windows against real update code: the status window, the reminder card, the
 * alert and the about window's check button. The status window and the alert are driven directly,
 * while the reminder and the about window work through a manager whose feed is a string held by
 * the test. Feed replies are posted to the GLib main queue, so a check only moves on while the
 * main loop runs, and the tests wait for its visible result. Buttons are pressed by emitting their
 * "clicked" signal.
 */
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <deque>

#include "core/onboarding/LegalDocument.h"
#include "core/updates/SoftwareUpdateManager.h"
#include "gui/updates/SoftwareUpdateCard.h"
#include "gui/updates/UpdateStatusWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "platform/GLibMainQueue.h"
#include "support/MainLoop.h"
#include "support/MemoryUserDefaults.h"
#include "support/RecordingUpdateDriver.h"
#include "support/UpdateArchives.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

class UpdateWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    ~UpdateWindowsTest() override {
        // Runs after the test body's locals are destroyed. The condition never holds, so the call
        // can end only through its limit of 0.
        test::runMainLoopUntil([] { return false; }, 0);
    }
};

// A manager over a feed the test writes, with its real updater and the real status window.
struct Updates {
    GLibMainQueue queue;
    test::MemoryUserDefaults defaults;
    test::SigningKey key;
    UpdateStatusWindow window;
    std::string feed = "<rss><channel/></rss>";
    std::vector<std::string> alerts;
    // Declared last so that it is destroyed first: the manager was given pointers to the queue,
    // the defaults and the window above, and these must outlive it.
    std::unique_ptr<SoftwareUpdateManager> manager;

    Updates() {
        // Set before the manager is built, so that it finds automatic checks off from the start.
        defaults.setBool(automaticallyChecksForUpdatesKey, false);
        SoftwareUpdateManager::Services services;
        services.queue = &queue;
        services.defaults = &defaults;
        services.bundleIdentifier = std::string(regularBundleIdentifier);
        // The public half of the key that offering() signs with, so an offered archive's signature
        // matches this configuration.
        services.configuration = {Url::parse("https://updates.example.com/feed.xml"), key.publicKey()};
        services.systemVersion = "12.0.0";
        services.termsAccepted = [] { return true; };
        services.standardDriver = &window;
        services.fetchFeed = [this](const Url&, SoftwareUpdater::FeedCompletion done) {
            // The reply is posted, not given inside the call, so the caller returns before its
            // completion runs. The feed is read when the posted work runs, so a test may replace
            // it until then.
            queue.post([this, done] { done(nullptr, feed); });
        };
        services.showUpdateAlert = [this](const std::string& version, bool, auto answer) {
            alerts.push_back(version);
            // Answers "later" at once, so a check that finds an update ends here without a window
            // or an installation.
            answer(UpdateAlertResult::later);
        };
        // Builds a real updater on the test services and replaces just its feed, so the manager's
        // own fetch and the updater's read the same string. The lambdas hold this object's
        // address, which therefore must not change.
        services.makeUpdater = [this](const UpdateConfiguration& config, UpdateUserDriver& driver,
                                      UpdaterDelegate& delegate) {
            auto updater = test::testUpdaterServices(queue, defaults, config);
            updater.fetchFeed = [this](const Url&, SoftwareUpdater::FeedCompletion done) {
                queue.post([this, done] { done(nullptr, feed); });
            };
            return std::make_unique<SoftwareUpdater>(std::move(updater), driver, delegate);
        };
        manager = std::make_unique<SoftwareUpdateManager>(std::move(services));
    }

    // A feed with one item. The signature covers the text "archive", whose 7 bytes match the
    // stated length.
    std::string offering(const std::string& version) const {
        return "<rss><channel><item><version>" + version +
               "</version><enclosure url=\"https://updates.example.com/a.tar.gz\" length=\"7\" "
               "edSignature=\"" +
               key.sign("archive") + "\"/></item></channel></rss>";
    }
};

}  // namespace

TEST_F(UpdateWindowsTest, TheStatusWindowShowsEachStateAndAnswersOnce) {
    UpdateStatusWindow window;
    window.showChecking();
    EXPECT_TRUE(window.get_visible());
    EXPECT_EQ(window.title().get_text(), "checking for updates…");

    // 25,000,000 of 100,000,000 bytes is a fraction of 0.25, and the text counts a megabyte as
    // 1,000,000 bytes.
    window.showDownloadProgress(25'000'000, 100'000'000);
    EXPECT_EQ(window.title().get_text(), "downloading update…");
    EXPECT_EQ(window.detail().get_text(), "25.0 MB of 100.0 MB");
    EXPECT_DOUBLE_EQ(window.progress().get_fraction(), 0.25);
    EXPECT_TRUE(window.progress().get_visible());
    EXPECT_FALSE(window.primaryButton().get_visible());
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window.gobj())));
    test::saveWidgetPicture(GTK_WIDGET(window.gobj()), "update-status-downloading");

    int acknowledged = 0;
    window.showError("the update’s signature isn’t valid, so it wasn’t installed", [&] { ++acknowledged; });
    EXPECT_EQ(window.title().get_text(), "the update couldn’t be completed");
    EXPECT_FALSE(window.progress().get_visible());
    // Emitted on the C object, which runs the button's handlers without a pointer event.
    g_signal_emit_by_name(window.primaryButton().gobj(), "clicked");
    EXPECT_EQ(acknowledged, 1);
    // The button has already given the answer, so this close must not give it a second time: the
    // count stays 1.
    window.close();
    EXPECT_EQ(acknowledged, 1);
    EXPECT_FALSE(window.get_visible());

    // Closing answers like the last button.
    window.showUpToDate([&] { ++acknowledged; });
    EXPECT_EQ(window.title().get_text(), "you’re up to date");
    window.close();
    EXPECT_EQ(acknowledged, 2);

    // This state takes no callback: there is nothing to acknowledge, and the window is taken down
    // from outside by the dismissal below.
    window.showPackageManaged("mirl 2.0 is available",
                              "mirl is managed by your package manager. update it there.");
    EXPECT_EQ(window.title().get_text(), "mirl 2.0 is available");
    EXPECT_EQ(window.detail().get_text(), "mirl is managed by your package manager. update it there.");
    EXPECT_EQ(window.primaryButton().get_label(), "ok");
    EXPECT_FALSE(window.secondaryButton().get_visible());
    window.dismissUpdateInstallation();
    EXPECT_FALSE(window.get_visible());
}

TEST_F(UpdateWindowsTest, TheReminderShowsTheOfferedVersionUntilItGoes) {
    Updates u;
    SoftwareUpdateReminder reminder(*u.manager);
    Gtk::Window holder;
    holder.set_default_size(240, -1);
    holder.set_child(reminder);
    holder.present();
    EXPECT_FALSE(reminder.get_visible());
    // Without an offered version there is no card at all, not merely a hidden one.
    EXPECT_FALSE(reminder.card());

    u.feed = u.offering("2.0");
    u.manager->start();
    // Starting isn't finished when start() returns; the manager accepts a check only once this
    // property turns true.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return u.manager->canCheckForUpdates.get(); }, 30));
    // Sets the property directly, so the card must appear at once, with no check and no turn of
    // the main loop.
    u.manager->availableVersion.set("2.0");
    ASSERT_TRUE(reminder.card());
    EXPECT_TRUE(reminder.get_visible());
    EXPECT_EQ(reminder.card()->versionLabel().get_text(), "mirl 2.0");
    EXPECT_EQ(reminder.card()->get_margin_bottom(), 8);
    EXPECT_TRUE(reminder.card()->get_sensitive());
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(holder.gobj())));
    test::saveWidgetPicture(GTK_WIDGET(holder.gobj()), "update-card");

    // Pressing it runs a user-initiated check, which ends at the program's alert.
    g_signal_emit_by_name(reminder.card()->gobj(), "clicked");
    // The check reads the posted feed in later turns of the loop, so the alert can't be expected
    // straight after the click.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !u.alerts.empty(); }, 30));
    EXPECT_EQ(u.alerts, std::vector<std::string>{"2.0"});
    EXPECT_TRUE(reminder.get_visible());  // "remind me later" leaves it

    // While a check runs the card can't be pressed.
    u.manager->canCheckForUpdates.set(false);
    EXPECT_FALSE(reminder.card()->get_sensitive());
    u.manager->availableVersion.set(std::nullopt);
    EXPECT_FALSE(reminder.get_visible());
    EXPECT_FALSE(reminder.card());
}

// Covers both wordings and both answers in two cases: an update still to be installed is accepted,
// and one that is ready is put off. Either answer must also hide the alert.
TEST_F(UpdateWindowsTest, TheAlertOffersInstallOrLater) {
    struct Case {
        bool ready;
        const char* install;
        const char* informative;
        bool pressInstall;
        UpdateAlertResult result;
    };
    const Case cases[] = {
        {false, "install", "install the latest update when you’re ready.", true, UpdateAlertResult::install},
        {true, "install and relaunch", "install the update and reopen mirl.", false,
         UpdateAlertResult::later},
    };
    for (const auto& c : cases) {
        std::optional<UpdateAlertResult> result;
        presentUpdateAlert(nullptr, "2.0", c.ready, [&](UpdateAlertResult r) { result = r; });
        Gtk::Window* alert = nullptr;
        // The alert isn't returned, so it is looked up by its style class. Visibility is checked
        // too, because the first case's alert may still be listed after it was hidden.
        for (auto* window : Gtk::Window::list_toplevels())
            if (window->has_css_class("update-alert") && window->get_visible()) alert = window;
        ASSERT_TRUE(alert);
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(alert->gobj())));
        if (c.pressInstall) test::saveWidgetPicture(GTK_WIDGET(alert->gobj()), "update-alert");
        // Its buttons, found by their labels.
        std::function<Gtk::Widget*(Gtk::Widget*, const std::string&)> find =
            [&](Gtk::Widget* widget, const std::string& text) -> Gtk::Widget* {
            if (auto* label = dynamic_cast<Gtk::Label*>(widget); label && label->get_text().raw() == text)
                return label;
            // A button is matched before its inner label is reached. Otherwise the search would
            // return that label, and the casts to Gtk::Button below would give null.
            if (auto* button = dynamic_cast<Gtk::Button*>(widget);
                button && button->get_label().raw() == text)
                return button;
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                if (auto* found = find(child, text)) return found;
            return nullptr;
        };
        EXPECT_TRUE(find(alert, "mirl 2.0 is available"));
        EXPECT_TRUE(find(alert, c.informative));
        auto* install = dynamic_cast<Gtk::Button*>(find(alert, c.install));
        auto* later = dynamic_cast<Gtk::Button*>(find(alert, "remind me later"));
        ASSERT_TRUE(install && later);
        g_signal_emit_by_name((c.pressInstall ? install : later)->gobj(), "clicked");
        // An alert that gave no answer leaves the optional empty, which equals neither result, so
        // silence fails here too.
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(alert->get_visible());
    }
}

TEST_F(UpdateWindowsTest, TheAboutWindowChecksThroughTheManager) {
    Updates u;
    // The about window isn't handed a manager, so the shared one is set before it is built. It is
    // cleared at the end, because this manager is destroyed with the test's locals.
    SoftwareUpdateManager::setShared(u.manager.get());
    AboutWindow about([](const Url&) {});
    Gtk::Button* updates = nullptr;
    // Visits the whole tree and keeps the last match, unlike a search that stops at the first one.
    std::function<void(Gtk::Widget*)> find = [&](Gtk::Widget* widget) {
        if (auto* button = dynamic_cast<Gtk::Button*>(widget);
            button && button->get_label() == "check for updates…")
            updates = button;
        for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling()) find(child);
    };
    find(&about);
    ASSERT_TRUE(updates);
    EXPECT_FALSE(updates->get_sensitive());  // not started yet
    u.manager->start();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return updates->get_sensitive(); }, 30));
    g_signal_emit_by_name(updates->gobj(), "clicked");
    // The default feed has an empty channel, so the check finds nothing newer. The result shows in
    // the status window that the manager was given as its driver.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return u.window.title().get_text() == "you’re up to date"; }, 30));
    EXPECT_TRUE(u.window.get_visible());
    SoftwareUpdateManager::setShared(nullptr);
}
