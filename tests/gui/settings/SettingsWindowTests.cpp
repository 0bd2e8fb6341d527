/*
 * Drives the settings window as a user would, with real key presses, pointer moves and clicks next
 * to direct calls on its widgets, and checks both what the window shows and what lands in the
 * profile and the preferences. The fixture opens the window at a section, and its helpers find
 * rows, results and pickers in the current view. Much of what the window does arrives in a later
 * turn of the main loop, so tests wait with runMainLoopUntil before they check such a result;
 * checks without a wait demand that the change is made at once. Some tests also save pictures for
 * looking at, which no check reads.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "core/ai/ClaudeAccount.h"
#include "core/app/Appearance.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionStorage.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/monitor/ResourceMonitor.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/profiles/ProfileTint.h"
#include "core/settings/SettingsRoot.h"
#include "core/sync/ICloudSync.h"
#include "core/weather/WeatherService.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/privacy/SiteControls.h"
#include "gui/profiles/ProfileReorderRow.h"
#include "gui/profiles/ProfileThemeControlsView.h"
#include "gui/profiles/ProfileThemePreviewView.h"
#include "gui/settings/AISettingsView.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/settings/SettingsControls.h"
#include "gui/settings/SettingsPane.h"
#include "gui/settings/SettingsView.h"
#include "gui/ui/SelectedValuePicker.h"
#include "gui/windows/WindowColorScheme.h"
#include "support/FakeExtensionRuntime.h"
#include "support/MainLoop.h"
#include "support/ViewChanges.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"
#include "support/xinput/XScreen.h"

namespace mirl::test {
namespace {

using Keys = XPointer;

// Each test gets its own settings window on top of the application, browser window and two
// profiles, `first` and `second`, that it takes from WindowTest. The helpers ask for the view and
// its widgets afresh, because showing another section can replace the view and a refresh can
// remake rows; a pointer kept across either may no longer be valid.
class SettingsWindowTest : public WindowTest {
protected:
    // GTK has to be initialised before the first fixture object exists, since `settings` is a
    // member and is constructed along with it. Setting this up in SetUp() would be too late.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    // The destructor's body runs before any member or base is destroyed, so the window is hidden
    // while the browser window and the application it was opened for still exist.
    ~SettingsWindowTest() override { settings.set_visible(false); }

    // Opens the window at the section and waits until it has the keyboard.
    void open(const std::string& section) {
        // The section is chosen before the window is presented, so the pane is in place when the
        // window first appears. The wait needs both conditions: typed keys go to the active
        // window, and positions and sizes mean something only once the view is mapped.
        settings.showSection(*window, windowActions(*window), section);
        settings.present();
        ASSERT_TRUE(runMainLoopUntil([&] { return settings.is_active() && view().get_mapped(); }, 30));
    }
    // Read from the window at each call instead of being kept, as showSection() may put a new view
    // in place of the old one.
    SettingsView& view() { return *settings.view(); }
    const SettingsRootState& state() { return view().root().state(); }
    // True once the section is the current one and its pane exists. The section's name alone
    // wouldn't do, because view().pane() can be null, and callers go on to look for rows in the
    // pane.
    bool shows(const std::string& section) {
        return runMainLoopUntil([&] { return settings.section() == section && view().pane(); }, 10);
    }
    // The widget that has the keyboard focus, or one of its ancestors, is `widget`.
    bool focusWithin(Gtk::Widget& widget) {
        // Walks up from the focused widget, because a composite GTK entry hands the focus to its
        // inner text widget and comparing get_focus() with the entry itself would fail. With
        // nothing focused the loop doesn't run and the answer is false.
        for (auto* focus = settings.get_focus(); focus; focus = focus->get_parent())
            if (focus == &widget) return true;
        return false;
    }
    // Titles are read from the buttons' tooltips, in the order shown, so front() is the top
    // result. Children that aren't buttons are skipped.
    std::vector<std::string> resultTitles() {
        std::vector<std::string> titles;
        for (auto* row = view().results().get_first_child(); row; row = row->get_next_sibling())
            if (auto* button = dynamic_cast<Gtk::Button*>(row)) titles.push_back(button->get_tooltip_text());
        return titles;
    }
    // The anchored row lies wholly in the visible part of the page, about its middle; a row
    // taller than that part shows from its top. The scroller's child is the viewport: places in
    // it are places on the screen.
    bool centred(const std::string& anchor) {
        auto* row = view().findAnchor(anchor);
        // While a scroll is still due the row's present place says nothing about where it will
        // end, so the answer is false and the caller's wait goes on.
        if (!row || view().scrollPending()) return false;
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(row->gobj(), view().scroller().get_child()->gobj(), &bounds))
            return false;
        // With 500 visible, a row 60 tall passes at 220, where it ends at 280, and fails at 460,
        // where it would end at 520. A row 700 tall can never fit, so it passes only when its top
        // is less than 1 from the top of the visible part.
        const double visible = view().scroller().get_vadjustment()->get_page_size();
        if (bounds.size.height > visible) return std::abs(bounds.origin.y) < 1;
        return bounds.origin.y >= 0 && bounds.origin.y + bounds.size.height <= visible;
    }

    // Finds the list's row by its widget name, so "sync" looks for "section-sync". Null when no
    // row has that name.
    Gtk::Widget* rowFor(const std::string& section) {
        for (auto* row = view().sidebar().sectionList().get_first_child(); row; row = row->get_next_sibling())
            if (row->get_name().raw() == "section-" + section) return row;
        return nullptr;
    }
    // The pane's menu row titled so.
    SelectedValuePicker<std::string>* picker(const std::string& title) {
        // A depth-first search that tests a widget before its children. It is a std::function
        // because the lambda calls itself by name. A picker with another title sets `found` back
        // to null, so that its own children are still searched; otherwise the loop would stop on
        // the wrong picker and return it.
        std::function<SelectedValuePicker<std::string>*(Gtk::Widget&)> find = [&](Gtk::Widget& from) {
            auto* found = dynamic_cast<SelectedValuePicker<std::string>*>(&from);
            if (found && found->titleLabel().get_text().raw() == title) return found;
            found = nullptr;
            for (auto* child = from.get_first_child(); child && !found; child = child->get_next_sibling())
                found = find(*child);
            return found;
        };
        return view().pane() ? find(*view().pane()) : nullptr;
    }
    // Looks only at the strip's direct children and keeps their order, which tests rely on: the
    // light preview comes first, the dark one second. Empty when the pane has no such strip.
    std::vector<ProfileThemePreviewView*> previews() {
        std::vector<ProfileThemePreviewView*> found;
        if (auto* strip = view().findAnchor("appearance-previews"))
            for (auto* child = strip->get_first_child(); child; child = child->get_next_sibling())
                if (auto* preview = dynamic_cast<ProfileThemePreviewView*>(child)) found.push_back(preview);
        return found;
    }

    // Pictures of the window for looking, "<name>-light" and "<name>-dark".
    void picturesLightAndDark(const std::string& name) {
        // The GtkSettings object is shared by the whole process, so the preference is put back to
        // light at the end; left dark, it would colour the windows of later tests. The frames
        // waited for let the new scheme be drawn before the picture is taken.
        auto* gtkSettings = gtk_settings_get_default();
        for (const bool dark : {false, true}) {
            g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", dark, nullptr);
            waitForFrames(GTK_WIDGET(settings.gobj()), 3);
            saveWindowPicture(GTK_WIDGET(settings.gobj()), name + (dark ? "-dark" : "-light"));
        }
        g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
    }

    MirlSettingsWindow settings;
};

// "nowhere" names no section, so the window falls back to "general". The width is waited for
// because it is known only after layout. The second showSection() acts on a window that is already
// open and must move it to the new section without another present().
TEST_F(SettingsWindowTest, OpensAtTheRequestedSectionOrGeneralWithTheSearchFocused) {
    open("nowhere");
    EXPECT_EQ(settings.section(), "general");
    EXPECT_TRUE(runMainLoopUntil([&] { return view().get_width() == 820; }, 10)) << view().get_width();
    EXPECT_FALSE(settings.get_resizable());
    EXPECT_TRUE(focusWithin(view().sidebar().searchField()));
    EXPECT_EQ(view().headingTitle().get_text(), "general");
    EXPECT_TRUE(view().badge().get_visible());
    settings.showSection(*window, windowActions(*window), "sync");
    EXPECT_EQ(settings.section(), "sync");
    EXPECT_TRUE(view().sidebar().sectionRow("sync").has_css_class("selected"));
    EXPECT_FALSE(view().badge().get_visible() && settings.section() == "privacy");
}

TEST_F(SettingsWindowTest, AViewReplacedByAnotherSectionIsFreed) {
    // Shown or not: a window opened from a menu shows its section at once, and one opened again
    // replaces what it showed. The data set on the view goes only when the view is finalized.
    static bool finalized;
    for (bool shown : {false, true}) {
        if (shown) open("general");
        settings.showSection(*window, windowActions(*window), "general");
        // The first round leaves the flag true, so it is cleared before the next view is marked;
        // otherwise the second wait would pass at once. The flag is static because a view that
        // outlives the test would still write to it when it is finalized during teardown.
        finalized = false;
        // GObject calls the function given here when the object's data is cleared at finalization,
        // so the flag turns true only after the last reference is gone. A leftover reference held
        // by a handler or a controller keeps it false and the wait below runs out.
        g_object_set_data_full(G_OBJECT(view().gobj()), "finalized", &finalized,
                               [](gpointer flag) { *static_cast<bool*>(flag) = true; });
        settings.showSection(*window, windowActions(*window), "privacy");
        EXPECT_TRUE(runMainLoopUntil([&] { return finalized; }, 10)) << (shown ? "shown" : "hidden");
    }
}

// The steps run in one window without a reset, so each one starts from the section where the step
// before it ended, and their order can't be changed freely.
TEST_F(SettingsWindowTest, CtrlDigitsAndTheListKeysMoveThroughTheSections) {
    open("general");
    // One key press, with or without Ctrl, and the section that must be current after it.
    struct Step {
        unsigned key;
        bool control;
        const char* section;
    };
    // Ctrl+9 opens the ninth section, passwords, and Ctrl+0 leaves it there. Down then goes to
    // extensions, End to sync, and Down at the last section stays. Up goes to advanced, Home to
    // general, and Up at the first section stays, so the list doesn't wrap round at either end.
    const Step steps[] = {
        {GDK_KEY_3, true, "sidebar"},        {GDK_KEY_9, true, "passwords"},   {GDK_KEY_0, true, "passwords"},
        {GDK_KEY_Down, false, "extensions"}, {GDK_KEY_End, false, "sync"},     {GDK_KEY_Down, false, "sync"},
        {GDK_KEY_Up, false, "advanced"},     {GDK_KEY_Home, false, "general"}, {GDK_KEY_Up, false, "general"},
        {GDK_KEY_1, true, "general"},
    };
    for (const auto& step : steps) {
        // For a step that should change nothing, such as Ctrl+0, shows() would already be true
        // before the key is handled. settle() therefore comes between the key and the check, so
        // that a wrong move has its chance to show.
        Keys::typeKey(step.key, step.control);
        Keys::settle();
        EXPECT_TRUE(shows(step.section)) << gdk_keyval_name(step.key) << " → " << settings.section();
        EXPECT_TRUE(view().sidebar().sectionRow(step.section).has_css_class("selected"));
    }
    // After a Ctrl+digit the section list has the keyboard.
    EXPECT_TRUE(focusWithin(view().sidebar().sectionList()));
    EXPECT_EQ(view().sidebar().sectionRow("passwords").get_tooltip_text(), "passwords (Ctrl+9)");
}

TEST_F(SettingsWindowTest, CtrlFFocusesTheWebsiteFilterOnWebsitesAndTheSearchElsewhere) {
    open("websites");
    // Pressed although websites is already open: a Ctrl+digit puts the keyboard in the section
    // list, so the focus found in the filter afterwards can only have come from Ctrl+F. Ctrl+2
    // further down does the same for the search field.
    Keys::typeKey(GDK_KEY_7, true);
    ASSERT_TRUE(shows("websites"));
    Keys::typeKey(GDK_KEY_f, true);
    auto* filter = view().findAnchor("website-search");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(*filter); }, 10));
    EXPECT_TRUE(state().websiteSearchFocused);
    Keys::typeKey(GDK_KEY_2, true);
    ASSERT_TRUE(shows("appearance"));
    Keys::typeKey(GDK_KEY_f, true);
    EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(view().sidebar().searchField()); }, 10));
}

TEST_F(SettingsWindowTest, TypingCookiesListsItAndReturnOpensPrivacyAtItsRow) {
    // Nothing clicks into the search field first, because the window opens with it focused and
    // typed text goes straight there.
    open("general");
    Keys::typeText("cookies");
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query == "cookies"; }, 10));
    EXPECT_EQ(resultTitles().front(), "allow and manage cookies");
    EXPECT_EQ(view().headingTitle().get_text(), "search results");
    EXPECT_FALSE(view().badge().get_visible());
    waitForFrames(GTK_WIDGET(settings.gobj()), 3);
    saveWindowPicture(GTK_WIDGET(settings.gobj()), "settings-results");
    Keys::typeKey(GDK_KEY_Return);
    // Return opens the first result. That empties the search field, sets the selected setting,
    // scrolls to its row and moves the keyboard to the section list. The last two are waited for,
    // as they may come after the pane is already there.
    ASSERT_TRUE(shows("privacy"));
    EXPECT_EQ(state().selectedSetting, std::optional<std::string>("cookies"));
    EXPECT_EQ(view().sidebar().searchField().get_text(), "");
    EXPECT_TRUE(runMainLoopUntil([&] { return centred("cookies"); }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(view().sidebar().sectionList()); }, 10));
}

TEST_F(SettingsWindowTest, AResultFarDownItsPaneIsScrolledToTheMiddle) {
    open("general");
    // Sets the query and submits it through the root instead of the keyboard, so a failure here
    // points at the opening and scrolling and not at key handling.
    view().root().setQuery("identity");
    ASSERT_FALSE(resultTitles().empty());
    EXPECT_TRUE(view().root().submitSearch());
    ASSERT_TRUE(shows("advanced"));
    EXPECT_TRUE(runMainLoopUntil([&] { return centred("identity"); }, 10));
    // A row near the top of its pane would count as centred without any scrolling, so the
    // adjustment's value shows that the pane really moved.
    EXPECT_GT(view().scroller().get_vadjustment()->get_value(), 0);
}

// Every entry of the index, and every saved website, is found by its own title and, clicked in
// the results, opens its section chosen in the list with its row in the middle; the pane goes on
// scrolling under the wheel. Nothing is left out: the power saver shows on a computer with a
// battery, and the sync, intelligence and passwords panes are the real ones.
TEST_F(SettingsWindowTest, EveryResultOpensAtItsRowAndThePaneStillScrolls) {
    // Keys of different shapes: a plain https origin, http with a port, one with capitals, and a
    // bare name without a scheme. Each must survive the way from the record to the search result
    // and on to the anchor of its row.
    const std::vector<std::string> websites{"https://alpha.example", "http://local.example:8080",
                                            "HTTPS://Upper.example", "file-host"};
    // siteSettings is optional, so it is filled with an empty map before keys are put in it. Each
    // key gets a default record, which is enough for the website to be listed.
    app.updateProfile(first, [&](Profile& profile) {
        profile.siteSettings.emplace();
        for (const auto& key : websites) (*profile.siteSettings)[key] = {};
    });
    // Set before the window opens, so the advanced pane has its power saver row when the index
    // entry for it is tried.
    app.makeResourceMonitor().hasInternalBattery = true;
    auto entries = settingsSearchIndex();
    for (const auto& key : websites) entries.push_back(savedWebsiteResult(key));
    open("general");
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.id);
        // Each round starts from the pane the round before it opened. Setting the query brings the
        // results back in its place, so all entries go through one window.
        view().root().setQuery(entry.title);
        Gtk::Widget* result = nullptr;
        for (auto* row = view().results().get_first_child(); row; row = row->get_next_sibling())
            if (row->get_name().raw() == "result-" + entry.id) result = row;
        ASSERT_TRUE(result) << "not among the results of its title";
        // The row in the visible part of the results, then a click on it.
        ASSERT_TRUE(runMainLoopUntil([&] { return result->get_height() > 0; }, 10));
        graphene_rect_t place;
        ASSERT_TRUE(gtk_widget_compute_bounds(result->gobj(), view().scroller().get_child()->gobj(), &place));
        auto adjustment = view().scroller().get_vadjustment();
        // The bounds are relative to the visible part, so the present scroll value is added to get
        // the place in the page: scrolled to 100 with the result at 300, the new value is 400 and
        // the result comes to the top. The adjustment limits values past the end by itself.
        adjustment->set_value(adjustment->get_value() + place.origin.y);
        waitForFrames(GTK_WIDGET(settings.gobj()), 2);
        Keys::move(Keys::centreOf(*result));
        Keys::settle();
        Keys::click();
        ASSERT_TRUE(shows(entry.section));
        EXPECT_EQ(state().selectedSetting, std::optional<std::string>(entry.id));
        EXPECT_TRUE(rowFor(entry.section)->has_css_class("selected"));
        ASSERT_TRUE(view().findAnchor(entry.id)) << "its pane has no row for it";
        EXPECT_TRUE(runMainLoopUntil([&] { return centred(entry.id); }, 10));
        // Asked for again, as the view and its scroller may have been replaced when the result was
        // opened.
        adjustment = view().scroller().get_vadjustment();
        // A pane that fits has nowhere to scroll, and the spare 1 allows for rounding: an upper of
        // 640 with a page of 640 goes on to the next entry without the wheel check.
        if (adjustment->get_upper() <= adjustment->get_page_size() + 1) continue;
        // The wheel over the pane's margin, where no control takes it.
        Keys::move(Keys::at(view().scroller(), 3, view().scroller().get_height() / 2.0));
        const double before = adjustment->get_value();
        // The wheel has to turn towards a side with room left, or the value couldn't change. With
        // an upper of 1000 and a page of 600 the end is at 400: from 250 it turns down, and from
        // 400, where 400 < 399 is false, it turns up.
        const bool down = before < adjustment->get_upper() - adjustment->get_page_size() - 1;
        Keys::wheel(down);
        EXPECT_TRUE(runMainLoopUntil([&] { return adjustment->get_value() != before; }, 10))
            << "the wheel left the pane at " << before;
    }
}

// Follows one search by keyboard alone: typing, replacing the text, Down into the results and
// Return on the first. The section list must lose its highlight as long as results show, and get
// it back for the section the result opens.
TEST_F(SettingsWindowTest, WhileResultsShowNoSectionIsChosenAndDownGoesToTheFirst) {
    open("general");
    auto& general = *view().sidebar().sectionList().get_first_child();
    EXPECT_TRUE(general.has_css_class("selected"));
    Keys::typeText("cookies");
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query == "cookies"; }, 10));
    for (auto* row = view().sidebar().sectionList().get_first_child(); row; row = row->get_next_sibling())
        EXPECT_FALSE(row->has_css_class("selected")) << row->get_name();
    // Ctrl+F takes the field with its text chosen: what is typed next replaces it.
    Keys::typeKey(GDK_KEY_f, true);
    Keys::typeText("quit");
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query == "quit"; }, 10)) << state().query;
    Keys::typeKey(GDK_KEY_Down);
    auto* first = view().results().get_first_child();
    ASSERT_TRUE(first);
    EXPECT_TRUE(runMainLoopUntil([&] { return focusWithin(*first); }, 10));
    EXPECT_EQ(first->get_tooltip_text().raw(), resultTitles().front());
    // Return on the result opens it.
    Keys::typeKey(GDK_KEY_Return);
    // An empty query with a pane present means the results have given way to the opened section.
    // Only then is selectedSetting read, since the next line dereferences it.
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query.empty() && view().pane(); }, 10));
    EXPECT_TRUE(runMainLoopUntil([&] { return centred(*state().selectedSetting); }, 10));
    EXPECT_TRUE(rowFor(state().section)->has_css_class("selected"));
}

// Opens a saved website from the search and checks that only its own row is expanded. The second
// website is there to prove that opening one result doesn't open every row. The result's title
// leaves out the scheme, so the row is found by the full key and the result by "alpha.example".
TEST_F(SettingsWindowTest, AWebsiteResultShowsItsRowExpanded) {
    app.updateProfile(first, [](Profile& profile) {
        profile.siteSettings.emplace();
        (*profile.siteSettings)["https://alpha.example"].zoom = 1.5;
        (*profile.siteSettings)["https://beta.example"] = {};
    });
    open("general");
    Keys::typeText("alpha");
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query == "alpha"; }, 10));
    EXPECT_EQ(resultTitles().front(), "alpha.example");
    Keys::typeKey(GDK_KEY_Return);
    ASSERT_TRUE(shows("websites"));
    auto* row = view().findAnchor("https://alpha.example");
    ASSERT_TRUE(row);
    EXPECT_TRUE(runMainLoopUntil([&] { return centred("https://alpha.example"); }, 10));
    // Its decisions show; the other website's row stays closed.
    auto* beta = view().findAnchor("https://beta.example");
    ASSERT_TRUE(beta);
    // A website's row keeps its controls in its last child and hides that child while closed, so
    // the child's own visible flag tells an open row from a closed one, wherever the page is
    // scrolled.
    auto controlsShown = [](Gtk::Widget* website) {
        return website->get_last_child() && website->get_last_child()->get_visible();
    };
    EXPECT_TRUE(controlsShown(row));
    EXPECT_FALSE(controlsShown(beta));
    waitForFrames(GTK_WIDGET(settings.gobj()), 3);
    saveWindowPicture(GTK_WIDGET(settings.gobj()), "settings-website-expanded");
}

// A widget of type Row under `root` whose first child is a label reading `title`.
template <class Row>
Row* titledRow(Gtk::Widget& root, const std::string& title) {
    // Searches depth first and never tests `root` itself. A child of the right type with another
    // title is still searched inside, because rows can lie within boxes of the same type. Called
    // with Gtk::Box, it gives back the base pointer, which the caller casts to the control it
    // expects and checks for null.
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = dynamic_cast<Row*>(child)) {
            auto* label = dynamic_cast<Gtk::Label*>(found->get_first_child());
            if (label && std::string(label->get_text()) == title) return found;
        }
        if (auto* deeper = titledRow<Row>(*child, title)) return deeper;
    }
    return nullptr;
}

// The button under `root` labelled `label`.
Gtk::Button* labelledButton(Gtk::Widget& root, const std::string& label) {
    // The label must match exactly, down to the "…" of buttons that ask before they act. Null when
    // no descendant has it.
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        auto* button = dynamic_cast<Gtk::Button*>(child);
        if (button && button->get_label().raw() == label) return button;
        if (auto* deeper = labelledButton(*child, label)) return deeper;
    }
    return nullptr;
}

// An alert is a toplevel window of its own, so it is looked for in GTK's list and not under the
// settings window. Hidden ones are passed over, so an alert that was answered and is still alive
// doesn't count as open.
DestructiveAlert* openAlert() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* alert = dynamic_cast<DestructiveAlert*>(window); alert && alert->get_visible())
            return alert;
    return nullptr;
}

TEST_F(SettingsWindowTest, AnOpenWebsiteRowEditsTheProfilesRecordAndAsksBeforeResetting) {
    const std::string site = "https://alpha.example";
    // The starting state decides what the row must show later: the camera's denial selects the
    // picker's third choice, and the host in allowedSites makes "block ads and trackers" read as
    // off.
    app.updateProfile(first, [&](Profile& profile) {
        profile.siteSettings.emplace();
        (*profile.siteSettings)[site].camera = "deny";
        profile.allowedSites = {"alpha.example"};
    });
    // Two application-wide settings with opposite effects: saving passwords switched off must
    // disable that website's row, while pointer capture left unset must leave its row usable.
    setPreferences([](BrowserPreferences& p) {
        p.savePasswords = false;
        p.allowsPointerCapture = std::nullopt;
    });
    // Reads the profile afresh and returns a copy, so each check sees the record as it is after
    // the last change. at() throws when the site has no record, so this can't be used after the
    // reset.
    auto record = [&] { return app.profile(first)->siteSettings->at(site); };
    open("websites");
    view().root().setWebsiteExpanded(site, true);
    auto* row = view().findAnchor(site);
    ASSERT_TRUE(row);
    ASSERT_TRUE(runMainLoopUntil([&] { return row->get_last_child()->get_mapped(); }, 10));

    auto* camera = dynamic_cast<SiteControlPicker*>(titledRow<Gtk::Box>(*row, "camera"));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->button().selected(), std::optional<std::size_t>(2));
    // Emitting the signal stands for a choice in the menu without opening the popup. The profile
    // is checked straight after, without a wait, so the control has to store the choice at once.
    camera->button().signalChosen().emit(1);  // "allow"
    EXPECT_EQ(record().camera, "allow");
    EXPECT_TRUE(app.savePending());

    auto* downloads = dynamic_cast<SiteControlToggle*>(titledRow<Gtk::Box>(*row, "allow downloads"));
    ASSERT_TRUE(downloads);
    // The record holds no downloads value yet and the switch shows on, so an unset value counts as
    // allowed. Switching it off stores an explicit false.
    EXPECT_TRUE(downloads->control().get_active());
    downloads->control().set_active(false);
    EXPECT_EQ(record().downloads, std::optional<bool>(false));

    // The application-wide switches decide which rows can be used; the blocker's row reads the
    // profile's exceptions.
    auto* passwords = dynamic_cast<SiteControlToggle*>(titledRow<Gtk::Box>(*row, "offer to save passwords"));
    auto* pointer = dynamic_cast<SiteControlPicker*>(titledRow<Gtk::Box>(*row, "pointer capture"));
    auto* blocker = dynamic_cast<SiteControlToggle*>(titledRow<Gtk::Box>(*row, "block ads and trackers"));
    ASSERT_TRUE(passwords && pointer && blocker);
    EXPECT_FALSE(passwords->get_sensitive());
    EXPECT_TRUE(pointer->get_sensitive());
    EXPECT_FALSE(blocker->control().get_active());
    // The switch and the list run opposite ways: blocking is on when the host isn't among the
    // exceptions, so switching it on must take "alpha.example" out of allowedSites.
    blocker->control().set_active(true);
    EXPECT_TRUE(app.profile(first)->allowedSites.empty());
    setPreferences([](BrowserPreferences& p) { p.allowsPointerCapture = false; });
    EXPECT_TRUE(runMainLoopUntil([&] { return !pointer->get_sensitive(); }, 10));

    // The summary under the site's name follows the record.
    auto* name = titledRow<Gtk::Box>(*row, "alpha.example");
    ASSERT_TRUE(name);
    auto* summary = dynamic_cast<Gtk::Label*>(name->get_first_child()->get_next_sibling());
    ASSERT_TRUE(summary);
    EXPECT_TRUE(
        runMainLoopUntil([&] { return summary->get_text() == "downloads blocked · camera allowed"; }, 10))
        << summary->get_text();
    picturesLightAndDark("settings-website-row");
    auto adjustment = view().scroller().get_vadjustment();
    // GTK limits the value to the upper bound less the page size, so this scrolls to the very end,
    // whatever the length of the page.
    adjustment->set_value(adjustment->get_upper());
    picturesLightAndDark("settings-website-row-end");

    // Reset asks first, naming the profile; cancel keeps everything.
    auto* resetButton = labelledButton(*row, "reset website overrides…");
    ASSERT_TRUE(resetButton);
    resetButton->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return openAlert() != nullptr; }, 10));
    EXPECT_EQ(openAlert()->message(), "reset website overrides?");
    EXPECT_EQ(openAlert()->informativeLabel().get_text().raw(),
              "This restores default permissions and page preferences for this website in " +
                  app.profile(first)->name + ".");
    // 1001 answers as cancel and 1000 as the confirming button, as the two checks show: the record
    // is still there after the first and gone after the second.
    openAlert()->respond(1001);
    EXPECT_TRUE(app.profile(first)->siteSettings->contains(site));
    resetButton->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return openAlert() != nullptr; }, 10));
    openAlert()->respond(1000);
    EXPECT_FALSE(app.profile(first)->siteSettings->contains(site));
    // The record is removed at once, but the pane drops the website's row only when it refreshes,
    // so this is waited for. `row` and `resetButton` must not be used from here on.
    EXPECT_TRUE(runMainLoopUntil([&] { return view().findAnchor(site) == nullptr; }, 10));
}

// Moves items into a folder of its own, as the desktop's Trash would.
class FolderTrash final : public Trash {
public:
    explicit FolderTrash(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Creating the folder again when it exists does no harm, so any number of items can follow.
    // The item keeps its own name, which lets the test look for it by the extension's id. rename()
    // works only within one file system, so the folder should lie beside what it receives; a
    // failure throws.
    void trash(const std::filesystem::path& item) override {
        std::filesystem::create_directories(folder_);
        std::filesystem::rename(item, folder_ / item.filename());
    }

private:
    std::filesystem::path folder_;
};

TEST_F(SettingsWindowTest, TheExtensionsPaneSwitchesAnExtensionOffAndRemovesItAfterAsking) {
    InstalledExtension reader;
    reader.name = "Reader";
    reader.hosts = {"https://*.example.com/*"};
    reader.status = "installed · compatibility unverified";
    reader.diagnostics = {"Previous runtime · old warning", "a current note"};
    InstalledExtension notes;
    notes.name = "Notes";
    notes.enabled = false;
    // The order matters: the checks below read extensions[0] as the reader until it is removed,
    // and expect "Notes" to be what is left.
    app.updateProfile(first, [&](Profile& profile) { profile.extensions = {reader, notes}; });
    ExtensionStorage storage{app.directory()};
    // Gives the removal a real folder to move, so the check in the Trash at the end tests a file
    // operation and not just the change of the profile.
    std::filesystem::create_directories(storage.recordFolder(first, reader.id) / "original");
    FolderTrash trash(app.directory() / "Trash");
    // The manager as the application gives it, with a Trash and no engine runtime.
    ExtensionManagerServices services;
    services.storage = storage;
    services.trash = &trash;
    // Both functions are tied to the profile `first` and not to the window's current one. That
    // lets the removal still reach the right profile after the window has switched to `second`.
    services.profile = [&]() -> std::optional<Profile> { return *app.profile(first); };
    services.updateProfile = [&](const std::function<void(Profile&)>& change) {
        app.updateProfile(first, change);
    };
    app.runtime(first)->extensions().attach(std::move(services));

    open("extensions");
    auto* row = dynamic_cast<Gtk::Expander*>(view().findAnchor("extension-" + reader.id.toString()));
    auto* other = dynamic_cast<Gtk::Expander*>(view().findAnchor("extension-" + notes.id.toString()));
    ASSERT_TRUE(row && other);
    // A disabled extension says so after its name; an enabled one doesn't.
    auto trailing = [](Gtk::Expander& expander) {
        // The name is itself a label, so for an enabled extension, with no word after it, the last
        // label is the name. That is why the check expects "Reader" for it and not an empty
        // string.
        auto* word = dynamic_cast<Gtk::Label*>(expander.get_label_widget()->get_last_child());
        return word ? std::string(word->get_text()) : std::string();
    };
    EXPECT_EQ(trailing(*other), "disabled");
    EXPECT_EQ(trailing(*row), "Reader");
    // Installing needs the engine's runtime, which this manager lacks.
    auto* folder = dynamic_cast<SettingsActionButton*>(view().findAnchor("install-extension"));
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->button().get_sensitive());

    row->set_expanded(true);
    // The open state is kept by extension id and not in the widget, which is how a row made anew
    // can come back expanded.
    EXPECT_TRUE(state().expandedExtensions.contains(reader.id));
    auto* enabled = titledRow<SettingsSwitchRow>(*row, "enabled");
    ASSERT_TRUE(enabled);
    EXPECT_TRUE(enabled->control().get_active());
    picturesLightAndDark("settings-extension-rows");

    enabled->control().set_active(false);
    EXPECT_FALSE(app.profile(first)->extensions[0].enabled);
    EXPECT_EQ(app.profile(first)->extensions[0].status, std::optional<std::string>("installed · disabled"));
    // The row is made again from the record and stays open.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* again =
                dynamic_cast<Gtk::Expander*>(view().findAnchor("extension-" + reader.id.toString()));
            // Comparing with the old pointer makes the wait end on the new row. Without it the old
            // one, still expanded, would pass at once and the buttons looked up next would be in a
            // widget about to go.
            return again && again != row && again->get_expanded();
        },
        10));
    row = dynamic_cast<Gtk::Expander*>(view().findAnchor("extension-" + reader.id.toString()));

    auto* remove = labelledButton(*row, "remove…");
    ASSERT_TRUE(remove);
    remove->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return openAlert() != nullptr; }, 10));
    EXPECT_EQ(openAlert()->message(), "remove Reader?");
    EXPECT_EQ(openAlert()->informativeLabel().get_text().raw(),
              "This removes the extension and its saved data from " + app.profile(first)->name +
                  ". You can disable it to keep its data.");
    // The answer is for the profile asked about, whichever the window shows by then.
    window->selectProfile(second, false);
    // The switch of profile must leave the question open. The answer then has to change `first`,
    // although the window shows `second` by now.
    ASSERT_TRUE(openAlert());
    openAlert()->respond(1000);
    ASSERT_EQ(app.profile(first)->extensions.size(), 1u);
    EXPECT_EQ(app.profile(first)->extensions[0].name, "Notes");
    EXPECT_TRUE(std::filesystem::exists(app.directory() / "Trash" / reader.id.toString()));
}

// The chooser of "load unpacked folder…": one at a time; "choose this folder" installs the folder
// shown though its first row, a folder, is picked; "open" tries a package path typed in it.
TEST_F(SettingsWindowTest, TheExtensionChooserTakesTheShownFolderOrATypedPackageAndOpensOnce) {
    // Builds an extension folder that can be read, with a manifest and a subfolder for the chooser
    // to pick as its first row, and beside it a file that only has a package's ending.
    auto badger = app.directory() / "chooser" / "badger";
    std::filesystem::create_directories(badger / "_locales" / "en");
    {
        // Each stream is a temporary that is closed at the end of its statement, so the contents
        // are on disk before the chooser or the manager reads them.
        std::ofstream(badger / "manifest.json")
            << R"({"manifest_version": 3, "name": "Badger", "version": "1"})";
        std::ofstream(badger / "_locales" / "en" / "messages.json") << "{}";
        std::ofstream(app.directory() / "chooser" / "broken.crx") << "not a package";
    }
    ExtensionStorage storage{app.directory()};
    FakeExtensionRuntime runtime;
    runtime.answersAtOnce = true;
    std::vector<std::string> asked, errors;
    ExtensionManagerServices services;
    services.storage = storage;
    services.runtime = &runtime;
    services.profile = [&]() -> std::optional<Profile> { return *app.profile(first); };
    services.updateProfile = [&](const std::function<void(Profile&)>& change) {
        app.updateProfile(first, change);
    };
    // Notes the question and declines it, so the test learns that the folder was read and got as
    // far as asking, without going on to install it.
    services.confirm = [&](const InstallConfirmation& question, std::function<void(bool)> answer) {
        asked.push_back(question.message);
        answer(false);
        return true;
    };
    // An empty error isn't a failure, so only calls with a text are counted.
    services.showError = [&](const std::optional<std::string>& error, const std::string&) {
        if (error) errors.push_back(*error);
    };
    app.runtime(first)->extensions().attach(std::move(services));

    open("extensions");
    auto* load = dynamic_cast<SettingsActionButton*>(view().findAnchor("install-extension"));
    ASSERT_TRUE(load);
    ASSERT_TRUE(load->button().get_sensitive());
    // Counts visible choosers only, so one that has been closed but not yet destroyed doesn't hide
    // the fact that none is open.
    auto choosers = [] {
        std::vector<Gtk::FileChooserDialog*> found;
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* dialog = dynamic_cast<Gtk::FileChooserDialog*>(window); dialog && dialog->get_visible())
                found.push_back(dialog);
        return found;
    };
    load->button().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return choosers().size() == 1; }, 10));
    // Pressed again, it brings that one forward: a new one would be made at once.
    load->button().activate();
    // Runs all that is pending without blocking. There is no event to wait for when nothing new
    // should appear, so emptying the queue gives a second chooser the time to show before the
    // count.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    ASSERT_EQ(choosers().size(), 1u);
    auto* chooser = choosers().front();
    // Packages are offered by their name.
    std::vector<std::string> filters;
    auto list = chooser->get_filters();
    for (guint i = 0; i < list->get_n_items(); ++i)
        if (auto* filter = GTK_FILE_FILTER(g_list_model_get_item(const_cast<GListModel*>(list->gobj()), i))) {
            filters.push_back(gtk_file_filter_get_name(filter) ? gtk_file_filter_get_name(filter) : "");
            g_object_unref(filter);
        }
    EXPECT_EQ(filters,
              (std::vector<std::string>{"extension folders and CRX3 packages (*.crx)", "all files"}));

    chooser->set_current_folder(Gio::File::create_for_path(badger.string()));
    // The chooser picks its first row, the "_locales" folder, by itself once the folder is read.
    EXPECT_TRUE(runMainLoopUntil([&] { return chooser->get_file() != nullptr; }, 10));
    auto* chooseFolder = labelledButton(*chooser, "choose this folder");
    ASSERT_TRUE(chooseFolder);
    chooseFolder->activate();
    // Waits for either outcome, so an unexpected error ends the wait and is printed by the checks
    // below instead of running into the time limit.
    ASSERT_TRUE(runMainLoopUntil([&] { return !asked.empty() || !errors.empty(); }, 10));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].starts_with("install Badger in ")) << asked[0];
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    ASSERT_TRUE(runMainLoopUntil([&] { return choosers().empty(); }, 10));

    // A package path typed into the chooser, as typing "/" starts one.
    load->button().activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return choosers().size() == 1; }, 10));
    chooser = choosers().front();
    chooser->set_current_folder(Gio::File::create_for_path(badger.string()));
    // Searches with the C functions, as the chooser's inside is built by GTK itself. The widget is
    // needed because the signal that opens the location field belongs to it and not to the dialog
    // around it.
    std::function<GtkWidget*(GtkWidget*)> chooserWidget = [&](GtkWidget* widget) -> GtkWidget* {
        if (GTK_IS_FILE_CHOOSER_WIDGET(widget)) return widget;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            if (auto* found = chooserWidget(child)) return found;
        return nullptr;
    };
    auto* widget = chooserWidget(GTK_WIDGET(chooser->gobj()));
    ASSERT_TRUE(widget);
    auto typed = (app.directory() / "chooser" / "broken.crx").string();
    // GTK emits this signal when "/" or another location key is pressed. Its argument is the text
    // the location field starts with, here the whole path of the package.
    g_signal_emit_by_name(widget, "location-popup", typed.c_str());
    std::function<std::string(GtkWidget*)> shownLocation = [&](GtkWidget* widget) -> std::string {
        // The field's type is private to GTK and has no cast macro, so it is known by its type
        // name. An invisible field gives no text of its own, and an empty result lets the search
        // go on to the next widget.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkFileChooserEntry") == 0 &&
            gtk_widget_is_visible(widget))
            return gtk_editable_get_text(GTK_EDITABLE(widget));
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            if (auto text = shownLocation(child); !text.empty()) return text;
        return "";
    };
    // The path must stand in the field before "open" is pressed, since that button acts on what
    // the chooser holds at that moment.
    ASSERT_TRUE(runMainLoopUntil([&] { return shownLocation(widget) == typed; }, 10))
        << shownLocation(widget);
    auto* openButton = labelledButton(*chooser, "open");
    ASSERT_TRUE(openButton);
    openButton->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !errors.empty(); }, 10)) << ::testing::PrintToString(asked);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("extension installation failed: ")) << errors[0];
    // An error about manifest.json would mean that the path was read as an unpacked folder. Its
    // absence, with no second question asked, shows that the file was tried as a package and
    // failed before any confirmation.
    EXPECT_EQ(errors[0].find("manifest.json"), std::string::npos) << errors[0];
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(SettingsWindowTest, EscapeEmptiesTheSearchFirstThenClosesTheWindow) {
    open("general");
    Keys::typeText("tabs");
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query == "tabs"; }, 10));
    Keys::typeKey(GDK_KEY_Escape);
    // The second Escape must wait until the first has emptied the query; sent sooner, it could
    // still count as emptying the search and the window would stay open.
    ASSERT_TRUE(runMainLoopUntil([&] { return state().query.empty(); }, 10));
    EXPECT_TRUE(settings.get_visible());
    EXPECT_TRUE(focusWithin(view().sidebar().searchField()));
    Keys::typeKey(GDK_KEY_Escape);
    EXPECT_TRUE(runMainLoopUntil([&] { return !settings.get_visible(); }, 10));
}

TEST_F(SettingsWindowTest, TheProfileSwitcherSwitchesTheBrowserWindow) {
    open("websites");
    auto& switcher = view().sidebar().profileSwitcher();
    ASSERT_EQ(switcher.items().size(), app.profiles->size());
    EXPECT_EQ(switcher.selected(), std::optional<std::size_t>(0));
    // Activates the menu's own action with the index 1, the second profile, as a click on that
    // item would, without opening the popup. "i" says that the argument is a 32-bit integer. The
    // browser window changes at once, and the switcher shows it after its next refresh.
    gtk_widget_activate_action(GTK_WIDGET(switcher.button().gobj()), "popup.choose", "i", 1);
    EXPECT_EQ(window->selectedProfileID.get(), second);
    EXPECT_TRUE(runMainLoopUntil([&] { return switcher.selected() == std::optional<std::size_t>(1); }, 10));
}

// Checks both directions: the switch writes the preference and asks for a save in the same call,
// and a preference changed elsewhere comes back to the switch. The unset preference shows as off
// at the start.
TEST_F(SettingsWindowTest, ASwitchStoresItsPreferenceAndSchedulesTheSave) {
    open("general");
    auto* row = dynamic_cast<SettingsSwitchRow*>(view().findAnchor("quit-warning"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->control().get_active());
    row->control().set_active(true);
    EXPECT_EQ(app.preferences().warnBeforeQuitting, std::optional<bool>(true));
    EXPECT_TRUE(app.savePending());
    // A change from elsewhere shows in the row.
    setPreferences([](BrowserPreferences& p) { p.warnBeforeQuitting = false; });
    EXPECT_TRUE(runMainLoopUntil([&] { return !row->control().get_active(); }, 10));
}

// A pane reads the preferences and the profiles, the window's above all: those changes refresh
// it, and the window's other parts and the application's other news don't.
TEST_F(SettingsWindowTest, APaneRefreshesForWhatItShowsAndForNothingElse) {
    open("general");
    auto* pane = dynamic_cast<SettingsPane*>(view().pane());
    ASSERT_TRUE(pane);
    // Opening may leave a refresh pending. It has to be done first, or it would be taken for an
    // answer to the first change.
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane->updatePending(); }, 10));
    // Each entry has a name for messages, the change itself, and whether a refresh must follow.
    // The entries with false emit the broad objectWillChange signals on purpose: a pane that
    // listened to those instead of to single fields would refresh for all of them.
    const std::vector<ViewChange> changes = {
        {"preferences", [&] { setPreferences([](BrowserPreferences& p) { p.warnBeforeQuitting = true; }); }, true},
        {"profile", [&] { app.updateProfile(first, [](Profile& profile) { profile.name = "renamed"; }); }, true},
        {"busy profiles", [&] { app.busyProfileIDs = std::set<Uuid>{first}; }, true},
        {"window's profile", [&] { window->selectedProfileID = second; }, true},
        {"window error", [&] { window->error = std::string("gone"); }, false},
        {"sidebar", [&] { window->sidebar.extensionsVisible = !window->sidebar.extensionsVisible.get(); }, false},
        {"window's change", [&] { window->objectWillChange.emit(); }, false},
        {"onboarding", [&] { app.onboardingVisible = false; }, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false},
    };
    expectUpdatesFor(changes, [&] { return pane->updatePending(); });
    // The preference it heard shows.
    auto* row = dynamic_cast<SettingsSwitchRow*>(view().findAnchor("quit-warning"));
    ASSERT_TRUE(row);
    // The first entry turned the preference on, so the switch shows that the refreshes brought the
    // new value in and weren't only scheduled.
    EXPECT_TRUE(row->control().get_active());
}

// On a computer with a battery the advanced pane also shows the power saver, which follows the
// saver and the battery; the monitor's other samples leave the pane alone.
TEST_F(SettingsWindowTest, TheAdvancedPaneRefreshesForThePowerSaverAndTheBattery) {
    auto& monitor = app.makeResourceMonitor();
    // The battery is reported before the pane is opened, so that the power saver's row is there to
    // be found. The percentage gives the later change to 60 something to differ from.
    monitor.hasInternalBattery = true;
    monitor.batteryPercent = 80;
    open("advanced");
    auto* pane = dynamic_cast<SettingsPane*>(view().pane());
    ASSERT_TRUE(pane);
    auto* saver = dynamic_cast<SettingsSwitchRow*>(view().findAnchor("power-saver"));
    ASSERT_TRUE(saver);
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane->updatePending(); }, 10));
    const std::vector<ViewChange> changes = {
        {"battery", [&] { monitor.batteryPercent = 60; }, true},
        {"charging", [&] { monitor.charging = !monitor.charging.get(); }, true},
        {"low power", [&] { monitor.systemLowPower = !monitor.systemLowPower.get(); }, true},
        {"saver", [&] { monitor.saverEnabled = true; }, true},
        {"browsing time", [&] { monitor.records = std::vector<BrowsingTimeRecord>{}; }, false},
        {"monitor's news", [&] { monitor.objectWillChange.emit(); }, false},
    };
    expectUpdatesFor(changes, [&] { return pane->updatePending(); });
    // The saver it heard of shows on.
    EXPECT_TRUE(saver->control().get_active());
}

// The intelligence pane also follows Claude's models and whether sync is on: those changes
// refresh it once a turn later, and Claude's other news and sync's progress don't.
TEST_F(SettingsWindowTest, TheIntelligencePaneRefreshesForWhatItShowsAndForNothingElse) {
    open("intelligence");
    auto* pane = dynamic_cast<AISettingsView*>(view().pane());
    ASSERT_TRUE(pane);
    ASSERT_TRUE(runMainLoopUntil([&] { return !pane->updatePending(); }, 10));
    auto& claude = app.claudeAccount();
    auto& sync = app.cloudSync();
    // Several entries assign a field the value it already has. For sync.enabled a refresh is still
    // expected, so the assignment itself counts as news, whether or not the value differs. For
    // busy and checkingModels the same kind of assignment must go unheard by the pane.
    const std::vector<ViewChange> changes = {
        {"preferences", [&] { setPreferences([](BrowserPreferences& p) { p.syncSideChats = true; }); }, true},
        {"Claude's models", [&] { claude.models = std::vector<ChatModel>{}; }, true},
        {"sync on or off", [&] { sync.enabled = sync.enabled.get(); }, true},
        {"Claude's error", [&] { claude.error = std::string("no"); }, false},
        {"Claude checking", [&] { claude.checkingModels = claude.checkingModels.get(); }, false},
        {"sync's status", [&] { sync.status = std::string("syncing"); }, false},
        {"sync busy", [&] { sync.busy = sync.busy.get(); }, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false},
    };
    expectUpdatesFor(changes, [&] { return pane->updatePending(); });
}

// The window starts to follow the choice before it is opened, and each choice must change its
// style classes within setString() itself, as nothing is waited for. Going from dark to light also
// has to remove the old class, or both schemes would apply.
TEST_F(SettingsWindowTest, TheSchemeFollowsTheAppearanceChoice) {
    followChosenColorScheme(settings, env.defaults);
    open("appearance");
    env.defaults.setString(appearanceChoiceKey, "dark");
    EXPECT_TRUE(settings.has_css_class("mirl-dark"));
    env.defaults.setString(appearanceChoiceKey, "light");
    EXPECT_TRUE(settings.has_css_class("mirl-light"));
    EXPECT_FALSE(settings.has_css_class("mirl-dark"));
}

TEST_F(SettingsWindowTest, TheHeadingMovesIntoTheTitlebarOnceScrolledPast) {
    open("general");
    auto adjustment = view().scroller().get_vadjustment();
    // The page must have more than 200 to scroll, or setting 200 would be cut short and the
    // heading might not be passed. With a page of 600 the upper bound has to be above 800, which
    // is reached only after the pane is laid out.
    ASSERT_TRUE(
        runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size() + 200; }, 10));
    EXPECT_FALSE(settings.titlebarHeading().promoted());
    adjustment->set_value(200);
    EXPECT_TRUE(runMainLoopUntil([&] { return settings.titlebarHeading().promoted(); }, 10));
    EXPECT_EQ(settings.titlebarTitle().get_text(), "general");
    waitForFrames(GTK_WIDGET(settings.gobj()), 3);
    saveWindowPicture(GTK_WIDGET(settings.gobj()), "settings-titlebar-heading");
    adjustment->set_value(0);
    EXPECT_TRUE(runMainLoopUntil([&] { return !settings.titlebarHeading().promoted(); }, 10));
}

// The appearance pane edits the window's profile through the colour controls, one field at a
// time, and its previews follow the profile and play the hovered row's option.
TEST_F(SettingsWindowTest, TheColourControlsEditTheProfileAndThePreviewsFollowAndDemonstrate) {
    // Without a personalisation at the start, the check after the click can tell that choosing a
    // swatch stores the tint and creates nothing else.
    app.updateProfile(first, [](Profile& p) { p.personalization.reset(); });
    open("appearance");
    auto* controls = dynamic_cast<ProfileThemeControlsView*>(view().findAnchor("profile-color"));
    ASSERT_TRUE(controls);
    auto shown = previews();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[0]->inputs().dark);
    EXPECT_TRUE(shown[1]->inputs().dark);
    EXPECT_EQ(shown[0]->inputs().height, 144);

    g_signal_emit_by_name(controls->swatch(3).gobj(), "clicked");
    const auto& profile = *app.profile(first);
    EXPECT_EQ(profile.tint, 3);
    EXPECT_FALSE(profile.personalization) << "a tint alone makes no personalisation";
    EXPECT_TRUE(app.savePending());
    EXPECT_TRUE(
        runMainLoopUntil([&] { return shown[1]->inputs().color == tintColor(*app.profile(first)); }, 10));

    // The pointer over "soften sidebar resizing" plays sidebar smoothing in both previews.
    auto* smoothing = view().findAnchor("resize-transition");
    ASSERT_TRUE(smoothing);
    // Puts the window at a known place on the screen, so the pointer positions worked out from the
    // widgets fall within reach.
    Keys::place(settings, 40, 40);
    ASSERT_TRUE(runMainLoopUntil([&] { return smoothing->get_mapped() && smoothing->get_width() > 0; }, 10));
    // Scrolled up to the middle of the page, where the pointer can reach it.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(smoothing->gobj(), view().scroller().get_child()->gobj(), &bounds));
    // The page hasn't been scrolled yet, so the row's place in the visible part is also its place
    // in the page. For a row at 900 the value becomes 700, which leaves the row 200 below the top
    // edge.
    view().scroller().get_vadjustment()->set_value(bounds.origin.y - 200);
    waitForFrames(GTK_WIDGET(settings.gobj()), 2);
    Keys::move(Keys::centreOf(*smoothing));
    EXPECT_TRUE(runMainLoopUntil(
        [&] { return shown[0]->inputs().demonstration == AppearancePreviewOption::sidebarSmoothing; }, 10));
    // Leaving the row has to end the demonstration. The sidebar is a place outside the pane, so no
    // other row's option starts in its stead.
    Keys::move(Keys::centreOf(view().sidebar()));
    EXPECT_TRUE(runMainLoopUntil([&] { return !shown[0]->inputs().demonstration; }, 10));
}

// Each profile's row is a reordering row: moving one changes the application's order and the
// rows follow it.
TEST_F(SettingsWindowTest, TheProfileRowsReorderTheProfiles) {
    open("profiles");
    auto* row = dynamic_cast<ProfileReorderRow*>(view().findAnchor("profile-" + first.toString()));
    ASSERT_TRUE(row);
    // Moves the profile one place down, which turns first, second into second, first. The
    // application's order is checked at once, and the rows only after the pane has caught up.
    row->move(1);
    ASSERT_EQ(app.profiles->at(0).id, second);
    EXPECT_EQ(app.profiles->at(1).id, first);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            // Both rows are looked up again in every turn, as the pane may make them anew. Being
            // direct siblings in this order proves that the rows moved, not just the stored list.
            auto* top = view().findAnchor("profile-" + second.toString());
            auto* next = view().findAnchor("profile-" + first.toString());
            return top && next && top->get_next_sibling() == next;
        },
        10));
}

// A new unit or provider fetches the weather again with the stored choice; opening the pane
// fetches nothing.
TEST_F(SettingsWindowTest, ChangingTheUnitOrProviderRefreshesTheWeather) {
    // Fahrenheit is on beforehand, so that choosing the second unit, which stores false, is a real
    // change. The city gives the weather service something to fetch for.
    setPreferences([](BrowserPreferences& p) {
        p.weatherCity = "Lisbon";
        p.fahrenheit = true;
    });
    // Every refresh starts by showing that it loads.
    int refreshes = 0;
    // Counts only the changes to true, because the same signal also comes when loading ends.
    auto counting = app.weather().loading.changed().connect([&] {
        if (app.weather().loading.get()) ++refreshes;
    });
    open("sidebar");
    EXPECT_EQ(refreshes, 0);
    auto* unit = picker("temperature");
    ASSERT_TRUE(unit);
    gtk_widget_activate_action(GTK_WIDGET(unit->button().button().gobj()), "popup.choose", "i", 1);
    EXPECT_FALSE(app.preferences().fahrenheit);
    EXPECT_TRUE(runMainLoopUntil([&] { return refreshes == 1; }, 10)) << refreshes;
    // The provider is stored; its refresh joins the one still loading, which has no server here.
    auto* provider = picker("provider");
    ASSERT_TRUE(provider);
    gtk_widget_activate_action(GTK_WIDGET(provider->button().button().gobj()), "popup.choose", "i", 1);
    EXPECT_EQ(app.preferences().weatherProvider, std::optional<std::string>("open-meteo"));
    // The handler holds a reference to the local counter, while the application lives on into the
    // fixture's teardown. Left connected, a late change of loading would write to a variable that
    // is gone.
    counting.disconnect();
}

// A setting that stops applying is struck through and the scrolled-past heading shows in the
// titlebar: with the desktop's animations they move to their end, without them they are there
// at once.
TEST_F(SettingsWindowTest, TheStrokeAndTheTitlebarHeadingJumpWithoutAnimations) {
    auto* gtkSettings = gtk_settings_get_default();
    // Both rounds use the same window and must end in the same state. Only the round without
    // animations checks the final value straight away; with animations the value in between
    // depends on timing, so only the end is waited for.
    for (const bool animates : {true, false}) {
        g_object_set(gtkSettings, "gtk-enable-animations", animates, nullptr);
        // Puts the preference back on before each round, so the setting applies and its label
        // starts without a stroke. Switching it off afterwards is what strikes it through.
        setPreferences([](BrowserPreferences& p) { p.sidebarOnlyChrome = true; });
        open("appearance");
        auto* margins = dynamic_cast<SettingsSwitchRow*>(view().findAnchor("page-margins"));
        ASSERT_TRUE(margins);
        EXPECT_EQ(margins->label().strokeShare(), 0);
        setPreferences([](BrowserPreferences& p) { p.sidebarOnlyChrome = false; });
        ASSERT_TRUE(runMainLoopUntil([&] { return margins->label().struck(); }, 10));
        if (!animates) {
            EXPECT_EQ(margins->label().strokeShare(), 1);
        }
        EXPECT_TRUE(runMainLoopUntil([&] { return margins->label().strokeShare() == 1; }, 10)) << animates;

        auto& heading = settings.titlebarHeading();
        auto adjustment = view().scroller().get_vadjustment();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return adjustment->get_upper() > adjustment->get_page_size() + 200; }, 10));
        adjustment->set_value(200);
        // Checked without a wait: the decision to show the heading falls together with the scroll,
        // and only the share of it that is shown may take time.
        ASSERT_TRUE(heading.promoted());
        if (!animates) {
            EXPECT_EQ(heading.shown(), 1);
        }
        EXPECT_TRUE(runMainLoopUntil([&] { return heading.shown() == 1; }, 10)) << animates;
        adjustment->set_value(0);
        EXPECT_TRUE(runMainLoopUntil([&] { return heading.shown() == 0; }, 10)) << animates;
    }
    // The setting belongs to the whole process and the last round leaves it off, so it is turned
    // on again for the tests that follow.
    g_object_set(gtkSettings, "gtk-enable-animations", TRUE, nullptr);
}

TEST_F(SettingsWindowTest, EverySectionShowsAPaneWithItsSearchAnchors) {
    app.makeResourceMonitor().hasInternalBattery = true;
    open("general");
    // Ties the search index to the panes: an entry whose id no pane uses as an anchor would be
    // found by the search and then lead to no row. All entries are opened one after another in the
    // same window.
    for (const auto& entry : settingsSearchIndex()) {
        view().root().openResult(entry);
        ASSERT_TRUE(shows(entry.section)) << entry.id;
        EXPECT_TRUE(view().findAnchor(entry.id)) << entry.id << " in " << entry.section;
    }
    // The passwords pane is the vault's own, not the stand-in of a version without it.
    view().root().selectSection("passwords");
    ASSERT_TRUE(shows("passwords"));
    EXPECT_TRUE(settings.passwords());
}

// No pane's rows push the fixed window wider, in either scheme (pictures of each for looking).
TEST_F(SettingsWindowTest, EachPaneFitsTheFixedWindowLightAndDark) {
    auto* gtkSettings = gtk_settings_get_default();
    for (const bool dark : {false, true}) {
        g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", dark, nullptr);
        for (const char* section : {"general", "appearance", "sidebar", "search", "websites", "privacy",
                                    "advanced", "profiles", "extensions", "sync", "intelligence"}) {
            open(section);
            waitForFrames(GTK_WIDGET(settings.gobj()), 3);
            // GTK makes a window at least as wide as its contents need, so a row that is too wide
            // shows as a view above 820. The sidebar is checked as well, because a wide pane could
            // take its room: 208 for it leaves 612 for the rest.
            EXPECT_EQ(view().get_width(), 820) << section;
            EXPECT_EQ(view().sidebar().get_width(), 208) << section;
            saveWindowPicture(GTK_WIDGET(settings.gobj()),
                              std::string("settings-") + section + (dark ? "-dark" : "-light"));
        }
    }
    g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// On a screen whose panel leaves less height than the window's 680 points, the settings window
// opens whole within the free part, over the browser window it belongs to and kept above it by
// the window manager; its titlebar names it.
TEST_F(SettingsWindowTest, OpensWithinTheWorkAreaOverItsBrowserWindow) {
    // Stands in for a desktop panel that leaves a free height of 560. The wait makes sure the
    // window manager has taken it into account before any window is placed. It stays until the
    // test ends.
    BottomPanel panel(560);
    ASSERT_TRUE(runMainLoopUntil([] { return BottomPanel::workArea().height == 560; }, 10))
        << "the window manager keeps no work area: " << BottomPanel::workArea().height;
    Gtk::Window owner;
    owner.set_default_size(1000, 500);
    owner.present();
    ASSERT_TRUE(runMainLoopUntil([&] { return owner.get_mapped() && owner.is_active(); }, 30));
    // The window is tied to its owner before it is first shown, so it is both sized and placed for
    // the free part of the screen from the start.
    settings.placeOver(&owner);
    open("general");
    EXPECT_EQ(settings.get_transient_for(), &owner);
    // Whole within the free part.
    GdkRectangle frame{}, ownerFrame{};
    // Stores both frames outside the lambda, so a failed wait can print the last places seen. A
    // window at 20 with a height of 520 ends at 540 and passes, while its usual 680 can't fit into
    // 560. The lower limit of 400 refuses a frame that is not yet laid out or is shrunk too far.
    const auto placed = [&] {
        frame = screenFrame(settings);
        ownerFrame = screenFrame(owner);
        return frame.y >= 0 && frame.y + frame.height <= 560 && frame.height > 400 && frame.x >= 0 &&
               frame.x + frame.width <= 1280;
    };
    EXPECT_TRUE(runMainLoopUntil(placed, 10)) << frame.x << "," << frame.y << " " << frame.width << "×"
                                               << frame.height << " over " << ownerFrame.x << ","
                                               << ownerFrame.y << " " << ownerFrame.width << "×"
                                               << ownerFrame.height;
    EXPECT_EQ(settings.get_width(), 820);
    EXPECT_LT(settings.get_height(), 560);
    // The pane scrolls in the shorter window; the titlebar names the window.
    auto adjustment = view().scroller().get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }, 10));
    EXPECT_EQ(settings.titlebarName().get_text(), "settings");
    EXPECT_TRUE(settings.titlebarName().get_mapped());
    waitForFrames(GTK_WIDGET(settings.gobj()), 3);
    saveWindowPicture(GTK_WIDGET(settings.gobj()), "settings-short-screen");
    // `owner` is a local and is destroyed before the fixture's `settings`, so the window is hidden
    // and untied from it while both still exist.
    settings.set_visible(false);
    settings.unset_transient_for();
}

}  // namespace
}  // namespace mirl::test
