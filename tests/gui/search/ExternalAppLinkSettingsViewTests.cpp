/*
 * Tests the settings for links that open other applications: the section that lists applications,
 * its rows, the picker for a single website and the section's place in the settings window. A
 * choice made in a row goes to the app's preferences, or to the profile itself when the window
 * shows a private one, and the widgets then read it back. They update later, in the main loop, so
 * the tests wait for texts and visible rows with runMainLoopUntil or listed. The fixture replaces
 * the application chooser with a callback that answers from pickedApplication.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <set>

#include "core/search/ExternalAppLinkSettings.h"
#include "core/windows/TabExternalAppLinks.h"
#include "gui/search/ExternalAppLinkSettingsRow.h"
#include "gui/search/ExternalAppLinkSitePicker.h"
#include "gui/search/ExternalAppLinksSection.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "support/MainLoop.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

// Hosts one section in a plain window beside the WindowTest state, so that rows are really mapped
// and their menu actions can be activated.
class ExternalAppLinkSettingsView : public WindowTest {
protected:
    // Runs before the first fixture object is built, which matters because gtkWindow is a member
    // and a widget can't be created before GTK is initialised.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    ExternalAppLinkSettingsView() {
        // Stands in for the dialog that picks an application: it answers at once with whatever
        // pickedApplication holds at that moment. Tests therefore set the field before they
        // activate the add button.
        section = std::make_unique<ExternalAppLinksSection>(*window, [this](Gtk::Widget&, auto chosen) {
            chosen(pickedApplication);
        });
        gtkWindow.set_default_size(560, 420);
        gtkWindow.set_child(*section);
        gtkWindow.present();
        runMainLoopUntil([this] { return section->get_mapped(); });
    }
    // The child is taken out of the window before the section is destroyed, so the window does not
    // keep a widget whose C++ object is going away.
    ~ExternalAppLinkSettingsView() override {
        gtkWindow.unset_child();
        section.reset();
        gtkWindow.set_visible(false);
    }
    // Runs the loop until the section lists exactly these names, in order, and every row shows.
    bool listed(const std::vector<std::string>& names) {
        // Gives false if the names don't match within the 10 seconds.
        return runMainLoopUntil(
            [&] {
                std::vector<std::string> shown;
                // A hidden row counts as absent, so listed({}) holds when rows still exist but
                // none is visible.
                for (auto* row : section->rows())
                    if (row->get_visible()) shown.push_back(row->nameLabel().get_text());
                return shown == names;
            },
            10);
    }
    // Picks a policy as the row's menu would, by its place in allExternalAppLinkPolicies: the
    // third policy is sent as 2. The menu must list the policies in that same order. A policy
    // outside the list would give an index one past the end.
    static void choose(ExternalAppLinkSettingsRow& row, ExternalAppLinkPolicy policy) {
        const auto& all = allExternalAppLinkPolicies();
        const int index = static_cast<int>(std::find(all.begin(), all.end(), policy) - all.begin());
        // The "i" makes this variadic call read an int, which is why the index was cast from the
        // wider iterator difference.
        gtk_widget_activate_action(GTK_WIDGET(row.picker().gobj()), "popup.choose", "i", index);
    }
    // Goes through modify, so whatever listens to the profile list hears of the addition. Tests
    // that watch for updates have to let that news settle first.
    Uuid addPrivateProfile() {
        Profile profile;
        profile.name = "secret";
        profile.privateMode = true;
        app.profiles.modify([&](auto& all) { all.push_back(profile); });
        return profile.id;
    }

    Gtk::Window gtkWindow;
    // Empty stands for a pick that was cancelled.
    std::optional<ExternalApplication> pickedApplication;
    std::unique_ptr<ExternalAppLinksSection> section;
};

TEST_F(ExternalAppLinkSettingsView, AnAddedAppGetsARowThatChangesItsChoiceForEveryRegularProfile) {
    EXPECT_EQ(section->header().get_text(), "app links · all profiles");
    EXPECT_TRUE(section->emptyText().get_visible());
    EXPECT_EQ(section->emptyText().get_text(), "apps appear here when a website asks to open them.");
    EXPECT_EQ(std::string(section->caption().get_text()), externalAppLinksCaption(false));

    // "add app…" remembers the picked application with no choice of its own, once.
    pickedApplication = ExternalApplication{"org.example.Mail", "Mail", "/apps/org.example.Mail.desktop"};
    // The identity comes from the application's ID when it has one, here
    // "bundle:org.example.Mail". The calendar further down has an empty ID and gets "path:" with
    // its desktop file instead.
    section->addButton().activate();
    ASSERT_TRUE(listed({"Mail"}));
    EXPECT_FALSE(section->emptyText().get_visible());
    auto* row = section->rows()[0];
    EXPECT_EQ(row->identity(), "bundle:org.example.Mail");
    EXPECT_EQ(row->picker().label().get_text(), "follow website setting");
    EXPECT_EQ(row->resetButton().get_tooltip_text(), "forget this app’s link preference and ask next time");

    choose(*row, ExternalAppLinkPolicy::allow);
    ASSERT_TRUE(runMainLoopUntil([&] { return row->picker().label().get_text() == "always open"; }, 10));
    EXPECT_EQ(app.preferences().externalAppLinks->at("bundle:org.example.Mail").policy, ExternalAppLinkPolicy::allow);
    // A second add of the same application keeps the choice.
    section->addButton().activate();
    // Adding an application that is already known must not put its policy back to the default.
    EXPECT_EQ(app.preferences().externalAppLinks->at("bundle:org.example.Mail").policy, ExternalAppLinkPolicy::allow);

    // Another regular profile in this window sees the same choice; a cancelled pick adds nothing.
    window->selectedProfileID = second;
    pickedApplication.reset();
    section->addButton().activate();
    ASSERT_TRUE(listed({"Mail"}));
    EXPECT_EQ(section->rows()[0]->picker().label().get_text(), "always open");

    // The row's order follows the names.
    pickedApplication = ExternalApplication{"", "calendar", "/apps/calendar.desktop"};
    section->addButton().activate();
    // Case is ignored in the order: compared by bytes, "Mail" would come first, since M is 77 and
    // c is 99.
    ASSERT_TRUE(listed({"calendar", "Mail"}));
    EXPECT_EQ(section->rows()[0]->identity(), "path:/apps/calendar.desktop");
}

TEST_F(ExternalAppLinkSettingsView, ResettingForgetsTheAppAndItsRowTakesNoRoom) {
    setExternalAppLinkPreference(*window, {"Mail", "/apps/mail.desktop", ExternalAppLinkPolicy::block}, "bundle:mail",
                                 first);
    ASSERT_TRUE(listed({"Mail"}));
    auto* row = section->rows()[0];
    EXPECT_EQ(row->picker().label().get_text(), "never open");
    // Choosing "follow website setting" keeps it listed.
    choose(*row, ExternalAppLinkPolicy::inherit);
    ASSERT_TRUE(runMainLoopUntil([&] { return row->picker().label().get_text() == "follow website setting"; }, 10));
    // Following the website setting is itself a stored choice, so the entry stays. Only the reset
    // button removes it.
    EXPECT_EQ(externalAppLinkPreferences(*window).size(), 1u);

    // A row left alone hides itself when its application is forgotten.
    ExternalAppLinkSettingsRow standalone(*window, "bundle:mail");
    EXPECT_TRUE(standalone.get_visible());
    // Two rows show this identity: the section's own and the standalone one, which no list manages
    // and which must therefore hide by itself.
    row->resetButton().activate();
    ASSERT_TRUE(listed({}));
    EXPECT_TRUE(runMainLoopUntil([&] { return !standalone.get_visible(); }, 10));
    EXPECT_TRUE(section->emptyText().get_visible());
    EXPECT_TRUE(externalAppLinkPreferences(*window).empty());
}

TEST_F(ExternalAppLinkSettingsView, APrivateWindowsChoicesStayInItsProfile) {
    const Uuid secret = addPrivateProfile();
    // Stored while the window shows a regular profile, so this becomes the app-wide choice that
    // the private profile starts from.
    setExternalAppLinkPreference(*window, {"Mail", "/apps/mail.desktop", ExternalAppLinkPolicy::ask}, "bundle:mail",
                                 first);
    window->selectedProfileID = secret;
    ASSERT_TRUE(runMainLoopUntil([&] { return section->header().get_text() == "app links · private session"; }, 10));
    EXPECT_EQ(std::string(section->caption().get_text()), externalAppLinksCaption(true));
    ASSERT_TRUE(listed({"Mail"}));
    choose(*section->rows()[0], ExternalAppLinkPolicy::allow);
    // The private choice lands in the profile and leaves the app-wide one at ask, so the two now
    // differ.
    EXPECT_EQ(app.profile(secret)->externalAppLinks->at("bundle:mail").policy, ExternalAppLinkPolicy::allow);
    EXPECT_EQ(app.preferences().externalAppLinks->at("bundle:mail").policy, ExternalAppLinkPolicy::ask);
    // Forgetting it here brings the app-wide choice back into the row.
    section->rows()[0]->resetButton().activate();
    // The reset removes only the private entry. The row stays, because the app-wide entry still
    // exists, and goes from "always open" back to "ask every time".
    ASSERT_TRUE(runMainLoopUntil([&] { return section->rows()[0]->picker().label().get_text() == "ask every time"; }, 10));
    ASSERT_TRUE(listed({"Mail"}));
}

// The section and its rows read the preferences and the profile the window shows: those changes
// update them, and the window's other parts and the application's other news don't.
TEST_F(ExternalAppLinkSettingsView, TheSectionAndItsRowsUpdateForTheChoicesTheyShowAndForNothingElse) {
    setExternalAppLinkPreference(*window, {"Mail", "/apps/mail.desktop", ExternalAppLinkPolicy::ask}, "bundle:mail",
                                 first);
    ASSERT_TRUE(listed({"Mail"}));
    auto* row = section->rows()[0];
    // Updates left over from the setup must be finished first, or the first change would seem to
    // have caused them.
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->updatePending() && !section->updatePending(); }, 10));

    // One piece of news and whether it concerns the section: shown is the value updatePending()
    // must have right after make has run.
    struct Change {
        const char* name;
        std::function<void()> make;
        bool shown;
    };
    // The profile is created before the table runs, and its own update is waited out, so that
    // switching to it is the only thing its entries measure.
    const Uuid secret = addPrivateProfile();
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->updatePending() && !section->updatePending(); }, 10));
    // The entries run in order and build on each other: the block policy set first is what the row
    // shows at the end, once the window is back on the first profile. The "windows" entry modifies
    // nothing, yet its notification alone must cause an update.
    const Change changes[] = {
        {"preferences", [&] {
             auto preferences = app.preferences();
             preferences.externalAppLinks->at("bundle:mail").policy = ExternalAppLinkPolicy::block;
             app.setPreferences(preferences);
         }, true},
        {"profile", [&] { app.updateProfile(first, [](Profile& profile) { profile.name = "renamed"; }); }, true},
        {"window's profile", [&] { window->selectedProfileID = secret; }, true},
        {"window's profile again", [&] { window->selectedProfileID = first; }, true},
        {"windows", [&] { app.windows.modify([](auto&) {}); }, true},
        {"window error", [&] { window->error = std::string("gone"); }, false},
        {"sidebar", [&] { window->sidebar.extensionsVisible = !window->sidebar.extensionsVisible.get(); }, false},
        {"window's change", [&] { window->objectWillChange.emit(); }, false},
        {"onboarding", [&] { app.onboardingVisible = false; }, false},
        {"busy profiles", [&] { app.busyProfileIDs = std::set<Uuid>{second}; }, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false},
    };
    for (const auto& change : changes) {
        change.make();
        // Read before the main loop runs again, because the pending update is carried out there
        // and the flag then clears.
        EXPECT_EQ(row->updatePending(), change.shown) << change.name;
        EXPECT_EQ(section->updatePending(), change.shown) << change.name;
        // Empties the queue between changes, so a pending flag belongs to the change just made.
        ASSERT_TRUE(runMainLoopUntil([&] { return !row->updatePending() && !section->updatePending(); }, 10))
            << change.name;
    }
    // The choice it heard shows.
    EXPECT_EQ(row->picker().label().get_text(), "never open");
}

TEST_F(ExternalAppLinkSettingsView, ASitesPickerOffersItsOwnLabelsAndWritesItsBinding) {
    // Plays the website's stored setting. Empty means that the site has no choice of its own. It
    // is declared before the picker, whose two callbacks hold a reference to it.
    std::optional<ExternalAppLinkPolicy> stored = ExternalAppLinkPolicy::allow;
    ExternalAppLinkSitePicker picker([&] { return stored; }, [&](auto value) { stored = value; });
    EXPECT_EQ(picker.titleLabel().get_text(), "open apps");
    EXPECT_EQ(picker.get_tooltip_text(),
              "a block or an explicit ask setting for either this website or the app takes priority.");
    EXPECT_EQ(picker.button().shownTitle(), "automatically");
    std::vector<std::string> titles;
    for (const auto& item : picker.button().items()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"follow app settings", "automatically", "ask every time", "never"}));
    // Index 3 is the last of the four titles, "never", and must be written as block. Index 0 below
    // empties the setting instead of storing a policy.
    gtk_widget_activate_action(GTK_WIDGET(picker.button().gobj()), "popup.choose", "i", 3);
    EXPECT_EQ(stored, ExternalAppLinkPolicy::block);
    EXPECT_EQ(picker.button().shownTitle(), "never");
    gtk_widget_activate_action(GTK_WIDGET(picker.button().gobj()), "popup.choose", "i", 0);
    EXPECT_EQ(stored, std::nullopt);
    EXPECT_EQ(picker.button().shownTitle(), "follow app settings");
}

TEST_F(ExternalAppLinkSettingsView, TheWebsitesSectionOfTheSettingsShowsTheApps) {
    // appLinks() is null unless the "websites" section is showing, so the test also goes on to
    // another section to see that it is given up again.
    MirlSettingsWindow settings;
    settings.showSection(*window, windowActions(*window), "general");
    EXPECT_FALSE(settings.appLinks());
    settings.showSection(*window, windowActions(*window), "websites");
    ASSERT_TRUE(settings.appLinks());
    EXPECT_EQ(settings.appLinks()->header().get_text(), "app links · all profiles");
    settings.showSection(*window, windowActions(*window), "profiles");
    EXPECT_FALSE(settings.appLinks());
}

}  // namespace
}  // namespace mirl::test
