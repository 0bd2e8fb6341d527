/*
 * Shows the about, terms and settings windows and the transparency slider as real GTK widgets on a
 * display and checks what they then report. No application loop runs here, so tests turn the main
 * loop themselves until a condition holds or a time limit passes. Buttons are found by accessor or
 * tooltip and clicked by emitting their signal. Keys are either typed at the active window or sent
 * straight to a widget's key controller. The slider's scheme test also changes process-wide
 * settings, which it sets to light again at its end.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cmath>
#include <vector>

#include "core/app/Appearance.h"
#include "core/ui/AboutLinks.h"
#include "core/ui/AboutVersion.h"
#include "gui/onboarding/LegalAcceptanceWindow.h"
#include "gui/settings/MirlSettingsWindow.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "core/model/Profile.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/windows/TransparencyControl.h"
#include "gui/windows/WindowChrome.h"
#include "gui/windows/WindowRootView.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"
#include "support/TempDir.h"
#include "support/ViewChanges.h"
#include "support/WebApplication.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace {

class AuxiliaryWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        // gtk_init_check() starts only the C library. gtkmm needs its own type registration before
        // the first C++ widget is made.
        Gtk::init_gtkmm_internals();
    }

    // The first widget under `root` whose accessible label (its tooltip) is `label`.
    static Gtk::Widget* find(Gtk::Widget& root, const std::string& label) {
        // The search is depth first and tests a widget before its children, so a container wins
        // over a child with the same tooltip. Visibility plays no part.
        if (root.get_tooltip_text().raw() == label) return &root;
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = find(*child, label)) return found;
        return nullptr;
    }
    // Emitting the signal needs no pointer, focus or mapped window, and runs the handlers even on
    // an insensitive button. A null widget fails the test and returns from this helper only, so
    // the result of find() can be passed in unchecked.
    static void click(Gtk::Widget* widget) {
        ASSERT_TRUE(widget);
        g_signal_emit_by_name(widget->gobj(), "clicked");
    }
    // The terms agreement of a program whose receipt goes in the test's own folder.
    LegalAcceptance::Options agreementOptions() const {
        LegalAcceptance::Options options;
        options.bundleIdentifier = "app.quorvel.mirl";
        // Each test has its own fixture object and so its own folder, but agreements made within
        // one test share this receipt path.
        options.receipt = legalReceiptPath(home / "data", options.bundleIdentifier);
        return options;
    }

    // As a fixture member it outlives the windows and agreements, which are locals of the test
    // bodies.
    test::TempDir home;
};

}  // namespace

TEST_F(AuxiliaryWindowTest, TheAboutWindowShowsTheVersionAndOpensItsLinksAsTabs) {
    std::vector<std::string> opened;
    // The callback records addresses instead of opening them. `opened` is declared before the
    // window, so it outlives the callback that refers to it.
    AboutWindow about([&](const Url& url) { opened.push_back(url.absoluteString()); });
    about.present();
    EXPECT_EQ(about.get_title(), "about mirl");
    EXPECT_FALSE(about.get_resizable());
    EXPECT_EQ(about.versionLabel().get_text().raw(), aboutVersionText(appShortVersion(), appBuildNumber()));
    // rfind with position 0 can match only at the very start, so this is a prefix check. It and
    // the next one pin the wording, which the comparison with aboutVersionText() alone would not.
    EXPECT_EQ(about.versionLabel().get_text().raw().rfind("version " + appShortVersion(), 0), 0u);
    EXPECT_NE(about.versionLabel().get_text().raw().find("build " + appBuildNumber()), std::string::npos);
    EXPECT_TRUE(about.versionLabel().get_selectable());
    // Opening the window selects nothing.
    test::runMainLoopUntil([&] { return about.is_active(); }, 10);
    int start = 0, end = 0;
    // get_selection_bounds() returns false when nothing is selected, leaving the bounds of no
    // interest. The window is given time to become active first, because focus arriving on a
    // selectable label can select its text.
    EXPECT_FALSE(const_cast<Gtk::Label&>(about.versionLabel()).get_selection_bounds(start, end));
    auto* updates = find(about, "check for updates…");
    ASSERT_TRUE(updates);
    EXPECT_FALSE(updates->get_sensitive());
    click(find(about, "source on GitHub"));
    click(find(about, "report a bug"));
    // Comparing whole vectors also checks the order of the links and that each click opened
    // exactly one.
    EXPECT_EQ(opened, (std::vector<std::string>{sourceRepositoryURL().absoluteString(),
                                                 reportProblemURL().absoluteString()}));
    about.hide();
}

TEST_F(AuxiliaryWindowTest, TheTermsWindowSwitchesTextsByItsOwnLinksAndAgreesOnlyWithAllTexts) {
    LegalAcceptance agreement(agreementOptions());
    LegalAcceptanceWindow window(agreement);
    window.present();
    EXPECT_EQ(window.selection(), "terms");
    // The button may become sensitive only on a later turn of the loop, so this waits rather than
    // reading it at once.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return window.agreeButton().get_sensitive(); }, 10));
    // True means the window took the link itself. The selection is read with no loop turn in
    // between, so it has to change within the call.
    EXPECT_TRUE(window.openLink("https://mirl.quorvel.app/license"));
    EXPECT_EQ(window.selection(), "license");
    EXPECT_TRUE(window.openLink("https://mirl.quorvel.app/privacy"));
    EXPECT_EQ(window.selection(), "privacy");
    window.hide();

    // Texts that don't load: the message shows and agreeing is off.
    LegalAcceptance::Options options = agreementOptions();
    // This lookup finds nothing whatever name it is asked for, so no text at all can load.
    options.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    LegalAcceptance broken(options);
    LegalAcceptanceWindow brokenWindow(broken);
    brokenWindow.present();
    EXPECT_TRUE(brokenWindow.errorLabel().get_visible());
    EXPECT_EQ(brokenWindow.errorLabel().get_text().raw(), LegalAcceptance::loadFailureMessage);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !brokenWindow.agreeButton().get_sensitive(); }, 10));
    brokenWindow.hide();
}

// The agreement's changes of one turn rebuild the terms window once, a turn later, with the last
// of them.
TEST_F(AuxiliaryWindowTest, TheAgreementsChangesOfOneTurnRebuildTheTermsWindowOnce) {
    LegalAcceptance agreement(agreementOptions());
    LegalAcceptanceWindow window(agreement);
    window.present();
    // Drains the update left over from opening the window. Otherwise the pending flag checked next
    // could be true without the agreement having changed.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window.updatePending(); }, 10));
    agreement.error = std::string("first");
    EXPECT_TRUE(window.updatePending());
    agreement.error = std::string("second");
    agreement.isAccepted = false;
    EXPECT_FALSE(window.errorLabel().get_visible()) << "not before the turn";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window.updatePending(); }, 10));
    EXPECT_TRUE(window.errorLabel().get_visible());
    // "first" was overwritten before the turn ended, so the rebuild reads the agreement as it
    // stands then and shows "second".
    EXPECT_EQ(window.errorLabel().get_text().raw(), "second");
    window.hide();
}

TEST_F(AuxiliaryWindowTest, TheTermsWindowUpdatesForTheTextsAndTheMessageAndNotForTheAcceptance) {
    LegalAcceptance agreement(agreementOptions());
    LegalAcceptanceWindow window(agreement);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window.updatePending(); }, 10));
    // A copy of the list, not a reference: a later step assigns a shortened list to the agreement
    // and builds it from these three.
    const auto texts = agreement.documents.get();
    ASSERT_EQ(texts.size(), 3u);

    // The last field says whether the change must leave an update pending. The entries build on
    // each other: the second clears the message set by the first, the third leaves two of the
    // three texts for good, and the last two flip the acceptance and flip it back.
    const std::vector<test::ViewChange> changes = {
        {"a message", [&] { agreement.error = std::string("couldn’t save"); }, true},
        {"the message gone", [&] { agreement.error = std::nullopt; }, true},
        {"a text missing", [&] { agreement.documents = std::vector(texts.begin(), texts.end() - 1); }, true},
        {"the acceptance", [&] { agreement.isAccepted = !agreement.isAccepted.get(); }, false},
        {"the acceptance undone", [&] { agreement.isAccepted = !agreement.isAccepted.get(); }, false},
    };
    test::expectUpdatesFor(changes, [&] { return window.updatePending(); });
    // What it heard shows: with a text missing, agreeing is off.
    EXPECT_FALSE(window.agreeButton().get_sensitive());
    window.hide();
}

TEST_F(AuxiliaryWindowTest, ReturnOnTheTermsWindowAgreesWhereverTheFocusIsAndOnlyWithAllTexts) {
    using Keys = test::XPointer;
    LegalAcceptance::Options options = agreementOptions();
    int declined = 0;
    // Counts calls of the quit action instead of ending the process. Both agreements below get
    // this callback, so the count covers the whole test.
    options.terminate = [&] { ++declined; };

    // Without the texts, Return agrees to nothing.
    auto missing = options;
    // Only the copy loses its texts; `options` keeps the normal lookup for the second half.
    missing.lookup = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    LegalAcceptance broken(missing);
    LegalAcceptanceWindow brokenWindow(broken);
    brokenWindow.present();
    // Typed keys go to whichever window has the keyboard, so nothing may be typed before this one
    // is active.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return brokenWindow.is_active(); }, 30));
    Keys::typeKey(GDK_KEY_Return);
    // There is no change to wait for when nothing should happen, so the key is given time to be
    // handled before the checks.
    Keys::settle();
    EXPECT_FALSE(broken.isAccepted.get());
    EXPECT_EQ(declined, 0);
    // Hidden before the second window opens, so that it can't hold the keyboard focus.
    brokenWindow.hide();

    // With them, Return agrees, even while the focus is on the other button.
    LegalAcceptance agreement(options);
    LegalAcceptanceWindow window(agreement);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return window.is_active() && window.agreeButton().get_sensitive(); }, 30));
    auto* quit = find(window, "quit mirl");
    ASSERT_TRUE(quit);
    // A focused button normally takes Return as its own click. This is the case where Return would
    // quit unless the window handled the key first, which the zero count below rules out.
    quit->grab_focus();
    Keys::typeKey(GDK_KEY_Return);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return agreement.isAccepted.get(); }, 10));
    EXPECT_EQ(declined, 0);
    window.hide();
}

TEST_F(AuxiliaryWindowTest, EscapeClosesTheSettingsWindow) {
    using Keys = test::XPointer;
    MirlSettingsWindow settings;
    settings.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settings.is_active(); }, 30));
    // A modified Escape is not the window's.
    Keys::shift(true);
    Keys::typeKey(GDK_KEY_Escape);
    // Released before the plain Escape below, which would otherwise count as modified too and
    // leave the window open.
    Keys::shift(false);
    Keys::settle();
    EXPECT_TRUE(settings.get_visible());
    Keys::typeKey(GDK_KEY_Escape);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !settings.get_visible(); }, 10));
}

TEST(TermsMarkup, LinksEmphasisAndCodeBecomeMarkupAndTheRestStaysText) {
    struct Case {
        const char* text;
        const char* markup;
    };
    // Only paired marks become tags: the lone asterisk and the unclosed bracket come out
    // unchanged. Characters special to markup are escaped, so "a < b & c" can't break the label's
    // parsing.
    const Case cases[] = {
        {"see the [license](https://mirl.quorvel.app/license).",
         "see the <a href=\"https://mirl.quorvel.app/license\">license</a>."},
        {"*one* and **two** and `three`", "<i>one</i> and <b>two</b> and <tt>three</tt>"},
        {"a < b & c", "a &lt; b &amp; c"},
        {"an * alone and [no link", "an * alone and [no link"},
        {"line\nbreak", "line\nbreak"},
    };
    for (const auto& c : cases) EXPECT_EQ(termsParagraphMarkup(c.text), c.markup) << c.text;
}

namespace {

// Sends a key to a widget's own key controller, as it receives keys while focused.
bool sendKey(Gtk::Widget& widget, guint keyval) {
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    // Stays FALSE when the widget has no key controller, so the caller sees the key as not
    // handled.
    gboolean handled = FALSE;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
            g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &handled);
        // g_list_model_get_item() hands over a reference, as does the call that made the list, so
        // both are released here.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return handled;
}

}  // namespace

TEST_F(AuxiliaryWindowTest, TheTransparencySliderStepsWithTheKeysAndGivesWayToTheDesktop) {
    TransparencyControl control;
    std::vector<double> chosen;
    control.changed.connect([&](double value) { chosen.push_back(value); });
    control.setValue(0.42);
    EXPECT_EQ(control.percentLabel().get_text(), "42%");
    EXPECT_TRUE(chosen.empty());  // set from outside: nothing announced

    struct Case {
        guint key;
        double value;
        const char* shown;
    };
    // Each step starts from the value the last one left. Right takes 0.42 to 0.445, shown rounded
    // as 45%, and Left takes it back. Right at 1 and Left at 0 stay at the end of the range.
    for (const auto& step : {Case{GDK_KEY_Right, 0.445, "45%"}, Case{GDK_KEY_Left, 0.42, "42%"},
                             Case{GDK_KEY_End, 1, "100%"}, Case{GDK_KEY_Right, 1, "100%"},
                             Case{GDK_KEY_Home, 0, "0%"}, Case{GDK_KEY_Left, 0, "0%"}}) {
        EXPECT_TRUE(sendKey(control.track(), step.key));
        EXPECT_NEAR(control.value(), step.value, 1e-9) << step.shown;
        EXPECT_EQ(control.percentLabel().get_text(), step.shown);
    }
    // Six keys give six announcements, so a handled key announces its value even when the end of
    // the range keeps it unchanged.
    EXPECT_EQ(chosen.size(), 6u);
    // An unhandled key is left for other widgets.
    EXPECT_FALSE(sendKey(control.track(), GDK_KEY_Up));

    // A value that is not a number never reaches the drawing.
    control.setValue(std::nan(""));
    EXPECT_EQ(control.value(), 0);

    EXPECT_FALSE(control.notice().get_visible());
    control.setReduceTransparency(true);
    EXPECT_FALSE(control.track().get_sensitive());
    EXPECT_TRUE(control.notice().get_visible());
    control.setReduceTransparency(false);
    EXPECT_TRUE(control.track().get_sensitive());

    // Drawn in a real window, at rest and with its focus border.
    Gtk::Window window;
    window.set_child(control);
    window.present();
    control.track().grab_focus();
    test::runMainLoopUntil([&] { return control.track().get_width() > 0; }, 10);
    EXPECT_GT(control.track().get_height(), 0);
    // The control is a local object the window doesn't own, so it is taken out before the window
    // is destroyed.
    window.unset_child();
    window.destroy();
}

// The slider draws in the window's own scheme, the one its surface and sidebar follow: the
// user's choice over the desktop's, dark for a private profile, whatever the toolkit prefers.
TEST_F(AuxiliaryWindowTest, TheTransparencySliderDrawsInTheWindowsScheme) {
    test::WebApplication<> web;
    auto state = web.app.openWindow(web.profileID, std::nullopt, false);
    auto settings = Gtk::Settings::get_default();
    struct Case {
        const char* choice;
        ColorScheme desktop;
        bool toolkitDark;
        bool privateProfile;
        bool dark;
    };
    // The toolkit's preference is the opposite of the expected result in every row, so a slider
    // that followed it would fail them all. The private row comes last because the profile made
    // for it stays selected.
    const Case cases[] = {
        {"dark", ColorScheme::light, false, false, true},
        {"light", ColorScheme::dark, true, false, false},
        {"system", ColorScheme::dark, false, false, true},
        {"system", ColorScheme::light, true, false, false},
        {"light", ColorScheme::light, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + (c.desktop == ColorScheme::dark ? " over a dark desktop" : " over a light desktop") +
                     (c.privateProfile ? ", private" : ""));
        settings->property_gtk_application_prefer_dark_theme() = c.toolkitDark;
        MirlAppearance::shared().updateSystemScheme(c.desktop);
        web.defaults.setString(appearanceChoiceKey, c.choice);
        if (c.privateProfile) state->createProfile("hidden", "🕶", true);
        // Creating the profile must also have selected it, or the private row would test the
        // ordinary profile.
        ASSERT_EQ(state->selectedProfileRecord().privateMode, c.privateProfile);
        TransparencyControl control;
        bindToWindowProfile(control, *state);
        EXPECT_EQ(control.track().dark(), c.dark);
    }
    // The toolkit settings and the shared appearance outlive this test, so both are set to light
    // for those that follow.
    settings->property_gtk_application_prefer_dark_theme() = false;
    MirlAppearance::shared().updateSystemScheme(ColorScheme::light);
    state->windowWillClose();
}
