/*
 * Drives the onboarding in a real browser window and checks what its three steps, its import and
 * appearance sheets and its pickers write to the preferences and the profile. The fixture opens
 * the window with the onboarding asked for and keeps a plain pointer to its view. The tests find
 * controls by help text or type, act on them, then run the main loop until the result shows, since
 * mapping and sheet closing come on later turns. The last scene saves pictures instead of checking
 * values, when a folder for them is named.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "core/app/Appearance.h"
#include "core/model/Profile.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/import/ProfileImportView.h"
#include "gui/onboarding/OnboardingView.h"
#include "gui/profiles/ProfileThemePreviewView.h"
#include "gui/settings/SettingsControls.h"
#include "gui/ui/MotionClock.h"
#include "gui/ui/PopUpButton.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/AccessibleNames.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ViewChanges.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace onboarding_view {

// Called for its effect while the program's globals are set up, ahead of the GTK start in
// SetUpTestSuite. The constant is not read again, hence the attribute.
[[maybe_unused]] const bool accessibleProperties = test::keepAccessibleProperties();

// Controls are found by their help text, which is also their accessible label.
template <class T>
T* findLabelled(Gtk::Widget& root, const std::string& label) {
    // The root itself is a candidate, and the match is on the whole help text. Hidden widgets
    // count too, so callers that need a usable control check its sensitivity or mapping
    // themselves.
    if (auto* found = dynamic_cast<T*>(&root); found && std::string(root.get_tooltip_text()) == label)
        return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findLabelled<T>(*child, label)) return found;
    return nullptr;
}

// The first widget of the type, parents before children and siblings in order. A subclass matches
// as well, so a second widget of the type placed earlier in the step would change what the callers
// get.
template <class T>
T* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child)) return found;
    return nullptr;
}

// Whether a label with exactly this text is on screen. Being drawable means visible and mapped, so
// a text inside a hidden or unmapped part of the step does not count.
bool showsText(Gtk::Widget& root, const std::string& text) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&root);
        label && std::string(label->get_text()) == text && label->is_drawable())
        return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (showsText(*child, text)) return true;
    return false;
}

// Gives each test its own window with the onboarding at its first step. Tests that finish the
// onboarding must ask shownView() afterwards, because the stored pointer does not follow the
// view's removal.
class OnboardingViewTest : public test::WebApplicationTest<> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        // Sets up gtkmm's wrapping of GTK objects. The widget searches depend on it: they walk
        // children as C++ objects and tell them apart by dynamic_cast.
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override {
        // Set before the window exists, so that the window finds the onboarding already asked for
        // when it is built.
        app.onboardingVisible = true;
        state = app.openWindow(profileID, std::nullopt, false);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->set_default_size(1060, 820);
        window->present();
        // The condition also stores the view it finds. It waits for mapping, not just for the
        // object, because the tests go on to use controls that must be on screen.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return (view = shownView()) && view->get_mapped(); }, 60))
            << "the first window shows no onboarding";
    }
    void TearDown() override {
        // The window was built on a reference to the state, so it goes before the state is told
        // that its window closes.
        window.reset();
        state->windowWillClose();
    }
    // Null both when the window has no onboarding part and when that part shows no view, so
    // callers need no check of their own.
    OnboardingView* shownView() { return window->onboarding() ? window->onboarding()->view() : nullptr; }
    // A failure here ends only this helper, not the test that called it: the failure is recorded
    // and the caller's next line still runs.
    void waitForStep(int step) {
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                // The flow's step number alone is not enough: the column that shows the step must
                // be there and mapped before its controls are looked up.
                return view->flow().step() == step && view->stepColumn() && view->stepColumn()->get_mapped();
            },
            60));
    }
    // Looked up afresh on each call, so a check after an edit reads the profile as the application
    // holds it now.
    const Profile& stored() { return *app.profile(profileID); }

    // Declared before the window, so that it would also outlive it if the members were destroyed
    // without TearDown having reset the window.
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
    // Not owned: it points into the window's widgets and is valid only while the onboarding is
    // shown.
    OnboardingView* view = nullptr;
};

// One walk through all the steps, each first held by an input it cannot accept and then let go by
// a good one. Later parts build on what earlier ones stored.
TEST_F(OnboardingViewTest, ReturnWalksThroughTheStepsAndFinishingOpensTheAddressBar) {
    EXPECT_EQ(app.preferences().onboardingCompleted, false) << "coming on screen marks the run unfinished";
    ASSERT_TRUE(view->nameField());
    EXPECT_EQ(std::string(view->nameField()->get_text()), stored().name);
    EXPECT_FALSE(view->backButton().get_visible()) << "no back on the first step";
    EXPECT_EQ(view->primaryButton().get_label(), "continue");

    // A blank name shows why and holds the step.
    view->nameField()->set_text("   ");
    // The button follows the name on a later turn of the main loop, so its state is waited for
    // rather than read straight after set_text.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view->primaryButton().get_sensitive(); }, 30));
    EXPECT_TRUE(view->nameProblem()->get_visible());
    EXPECT_EQ(view->nameProblem()->get_text(), "give your profile a name");
    // The view takes Return even though the step is held, so the key is reported as handled while
    // the step number stays 0.
    EXPECT_TRUE(test::pressCaptureKey(GTK_WIDGET(view->gobj()), GDK_KEY_Return));
    EXPECT_EQ(view->flow().step(), 0);

    view->nameField()->set_text("  home  ");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return view->primaryButton().get_sensitive(); }, 30));
    EXPECT_TRUE(test::pressCaptureKey(GTK_WIDGET(view->gobj()), GDK_KEY_Return));
    waitForStep(1);
    // The spaces around the name are dropped on the way to the profile: "  home  " is stored as
    // "home".
    EXPECT_EQ(stored().name, "home");
    EXPECT_TRUE(view->backButton().get_visible());
    EXPECT_TRUE(showsText(*view, "Ctrl+L"));
    auto* import = findLabelled<Gtk::Button>(*view->stepColumn(), "import from another browser…");
    ASSERT_TRUE(import);
    ASSERT_TRUE(import->get_sensitive());
    // The button opens the import sheet over the window; closing it keeps the step.
    import->activate();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return view->importSheet() && view->importSheet()->get_mapped(); }, 60))
        << "no import sheet";
    EXPECT_EQ(view->importSheet()->get_transient_for(), window.get());
    EXPECT_TRUE(view->importSheet()->get_modal());
    view->importSheet()->sheet().close();
    // Both must clear: the sheet's window, and the flow's flag that asked for it.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return !view->importSheet() && !view->flow().importVisible(); }, 60))
        << "the import sheet stayed";
    EXPECT_EQ(view->flow().step(), 1);

    view->primaryButton().activate();
    waitForStep(2);
    EXPECT_EQ(view->primaryButton().get_label(), "start browsing");
    // The custom engine without a usable template holds the last step.
    auto* engine = view->enginePicker();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->items().at(*engine->selected()).title, "Google");
    // Item 7 is the custom engine, as the preference below shows. The test selects it and then
    // emits the chosen signal itself, standing in for a user's pick. The choice is stored at once,
    // even while the missing template still holds the step.
    engine->select(7);
    engine->signalChosen().emit(7);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view->primaryButton().get_sensitive(); }, 30));
    EXPECT_EQ(app.preferences().searchEngine, SearchEngine::custom);
    EXPECT_TRUE(showsText(*view, "include one {query} placeholder in an HTTPS URL"));
    // The template field is the step's only text field.
    auto* templateField = findWidget<Gtk::Entry>(*view->stepColumn());
    ASSERT_TRUE(templateField && templateField->get_visible());
    // An HTTPS address with one {query} in it meets the rule shown above, which frees the button.
    templateField->set_text("https://find.example/?q={query}");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return view->primaryButton().get_sensitive(); }, 30));
    EXPECT_EQ(app.preferences().customSearchTemplate, "https://find.example/?q={query}");

    // The intelligence options start collapsed; the provider picker stores only the preference.
    auto* options = findWidget<Gtk::Expander>(*view->stepColumn());
    ASSERT_TRUE(options);
    EXPECT_FALSE(options->get_expanded());
    options->set_expanded(true);
    // A pop-up button's help text is the item it shows.
    auto* provider = view->providerPicker();
    ASSERT_TRUE(provider && provider->get_mapped());
    EXPECT_EQ(provider->shownTitle(), "automatic");
    // Item 2 is Claude. The one pick sets two preferences, the general provider and the one for
    // quick search.
    provider->select(2);
    provider->signalChosen().emit(2);
    EXPECT_EQ(app.preferences().aiProvider, AIProvider::claude);
    EXPECT_EQ(app.preferences().quickSearchProvider, AIProvider::claude);

    // Back and forward again without typing anything: the custom engine and its template must
    // still be accepted when the last step returns.
    view->goBack();
    waitForStep(1);
    view->primaryButton().activate();
    waitForStep(2);
    ASSERT_TRUE(view->primaryButton().get_sensitive()) << view->flow().searchTemplateUnusable();
    view->primaryButton().activate();
    // From here the view is on its way out, so the checks go through the application, shownView()
    // and the window's state instead of the stored pointer.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !app.onboardingVisible.get(); }, 30))
        << "it did not finish";
    EXPECT_EQ(app.preferences().onboardingCompleted, true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !shownView(); }, 30)) << "the onboarding stayed";
    EXPECT_TRUE(state->omnibar.visible.get()) << "finishing opens the address bar";
    EXPECT_EQ(state->omnibar.editing.query.get(), "");
}

// What a screen reader reads of each step and of the appearance sheet names every control by
// what its user sees: no toolkit type name, no identifier of the program's own.
TEST_F(OnboardingViewTest, EveryStepNamesItsControlsAsTheirUserReadsThem) {
    // Two frames pass first so that the names are read from a settled view. Each fault is added as
    // its own failure with the place in front, so one run lists them all.
    auto check = [](Gtk::Widget& root, const std::string& where) {
        ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(root.gobj()), 2));
        for (const auto& fault : test::misnamedControls(GTK_WIDGET(root.gobj())))
            ADD_FAILURE() << where << ": " << fault;
    };
    check(*window, "profile step");
    auto* customize = findLabelled<Gtk::Button>(*view->stepColumn(), "customize appearance…");
    ASSERT_TRUE(customize);
    customize->activate();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return view->appearanceSheet() && view->appearanceSheet()->get_mapped(); }, 60));
    check(*view->appearanceSheet(), "appearance sheet");
    // The sheet is closed and gone before the walk goes on to the next step.
    view->appearanceSheet()->doneButton().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view->appearanceSheet(); }, 30));
    view->primaryButton().activate();
    waitForStep(1);
    check(*window, "import step");
    view->primaryButton().activate();
    waitForStep(2);
    auto* options = findWidget<Gtk::Expander>(*view->stepColumn());
    ASSERT_TRUE(options);
    // The provider picker sits in the collapsed options, so they are opened and the picker mapped
    // before the last check; otherwise it would be read while off screen.
    options->set_expanded(true);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return view->providerPicker() && view->providerPicker()->get_mapped(); }, 30));
    check(*window, "search step");
}

TEST_F(OnboardingViewTest, TheAppearanceSheetWritesAtOnceAndItsPreviewFollowsOnlyItsOwnPicker) {
    auto* customize = findLabelled<Gtk::Button>(*view->stepColumn(), "customize appearance…");
    ASSERT_TRUE(customize);
    customize->activate();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return view->appearanceSheet() && view->appearanceSheet()->get_mapped(); }, 60));
    auto& sheet = *view->appearanceSheet();
    EXPECT_FALSE(sheet.preview().inputs().dark);
    auto* dark = findLabelled<Gtk::ToggleButton>(sheet, "preview dark");
    ASSERT_TRUE(dark);
    // Two similar pickers stand in this sheet. This one changes only the preview's inputs and must
    // leave the stored appearance unset; the next one writes it.
    dark->set_active(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet.preview().inputs().dark; }, 30));
    EXPECT_FALSE(app.environment().defaults.string("mirl.appearance")) << "the preview is not the appearance";

    auto* appearanceDark = findLabelled<Gtk::ToggleButton>(sheet, "appearance dark");
    ASSERT_TRUE(appearanceDark);
    appearanceDark->set_active(true);
    EXPECT_EQ(app.environment().defaults.string("mirl.appearance"), "dark");

    auto* titlebar = findLabelled<Gtk::Switch>(sheet, "sidebar-only titlebar");
    ASSERT_TRUE(titlebar);
    EXPECT_TRUE(titlebar->get_active());
    // The dependency runs one way. Turning the titlebar off takes the page inset with it, and
    // turning it on again restores only the titlebar: off gives false and false, on gives true and
    // false.
    titlebar->set_active(false);
    EXPECT_EQ(app.preferences().sidebarOnlyChrome, false);
    EXPECT_EQ(app.preferences().insetCollapsedPage, false) << "the page inset goes with the titlebar";
    titlebar->set_active(true);
    EXPECT_EQ(app.preferences().insetCollapsedPage, false) << "and stays off when it comes back";

    sheet.doneButton().activate();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view->appearanceSheet(); }, 30));
    EXPECT_EQ(view->flow().step(), 0) << "closing the sheet keeps the step";
}

TEST_F(OnboardingViewTest, ANewStepRisesIntoPlaceOnTheMotionClock) {
    // The clock is declared before the scope that installs it, so it outlives the scope. Time for
    // the motion passes only through advance(), however long the waits for the step take.
    test::ManualClock clock;
    MotionClockScope motion(clock);
    view->primaryButton().activate();
    waitForStep(1);
    EXPECT_NEAR(view->stepOffset(), onboardingStepRise, 0.01) << "the new step starts below its place";
    // At 120 milliseconds the offset must lie strictly between the start and zero, which proves a
    // gradual motion rather than a jump; two more seconds are enough to end it.
    clock.advance(std::chrono::milliseconds(120));
    const double midway = view->stepOffset();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, onboardingStepRise);
    clock.advance(std::chrono::seconds(2));
    EXPECT_NEAR(view->stepOffset(), 0, 0.01);
}

// The view shows its flow, the preferences and the window's profile in the window's scheme:
// those changes update it, and the window's other parts and the application's other news don't.
TEST_F(OnboardingViewTest, TheViewUpdatesForWhatItShowsAndForNothingElse) {
    waitForStep(0);
    // Updates left over from showing the window are let through first, or the first change in the
    // list could pass on one of them.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !view->updatePending(); }, 10));
    // Each entry is a name, a change and whether the view must update for it. The false ones
    // include the general change signals of the window and the application: a view listening to
    // those would redraw for everything.
    const std::vector<test::ViewChange> changes = {
        {"flow", [&] { view->flow().setName("Ada"); }, true},
        {"preferences", [&] {
             // The setting is flipped, not set to a fixed value, so the preferences differ
             // whatever the default is.
             auto preferences = app.preferences();
             preferences.googleSuggestions = !preferences.googleSuggestions;
             app.setPreferences(preferences);
         }, true},
        {"profile", [&] { app.updateProfile(profileID, [](Profile& profile) { profile.emoji = "🦊"; }); }, true},
        {"window's profile", [&] { state->selectedProfileID = profileID; }, true},
        {"desktop motion", [&] { app.environment().desktop.reduceMotionChanged.emit(); }, true},
        {"chosen scheme", [&] { defaults.setString(appearanceChoiceKey, "system"); }, true},
        {"window error", [&] { state->error = std::string("gone"); }, false},
        {"sidebar", [&] { state->sidebar.extensionsVisible = !state->sidebar.extensionsVisible.get(); }, false},
        {"window's change", [&] { state->objectWillChange.emit(); }, false},
        {"busy profiles", [&] { app.busyProfileIDs = std::set<Uuid>{}; }, false},
        {"a service's news", [&] { app.objectWillChange.emit(); }, false},
        {"another setting", [&] { defaults.setString("mirl.test.unrelated", "x"); }, false},
    };
    test::expectUpdatesFor(changes, [&] { return view->updatePending(); });
}

TEST_F(OnboardingViewTest, OnlyTheFirstWindowShowsIt) {
    auto second = app.openWindow(profileID, std::nullopt, false);
    auto other = std::make_unique<MirlBrowserWindow>(*second);
    other->present();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return other->get_mapped(); }, 30));
    ASSERT_TRUE(other->onboarding());
    // The second window has the onboarding's host but no view in it, while the first window keeps
    // its own.
    EXPECT_FALSE(other->onboarding()->view());
    EXPECT_TRUE(shownView());
    // The same order as in TearDown, which closes only the fixture's own window.
    other.reset();
    second->windowWillClose();
}

}  // namespace onboarding_view

namespace onboarding_view {

// Saves the widget as a PNG named after the scene in the folder from MIRL_SCREENSHOTS, and does
// nothing when that is not set.
void savePicture(Gtk::Widget& widget, const std::string& name) {
    const char* folder = std::getenv("MIRL_SCREENSHOTS");
    if (!folder) return;
    test::waitForFrames(GTK_WIDGET(widget.gobj()), 3);
    // The texture comes with a reference that is released here after saving. When there is none,
    // no picture is written.
    if (GdkTexture* texture = test::renderWidget(GTK_WIDGET(widget.gobj()))) {
        gdk_texture_save_to_png(texture, (std::string(folder) + "/" + name + ".png").c_str());
        g_object_unref(texture);
    }
}

// For looking, not asserting: with MIRL_SCREENSHOTS set to a folder, saves each step and the
// appearance sheet there, light and dark.
TEST_F(OnboardingViewTest, ScreenshotScene) {
    if (!std::getenv("MIRL_SCREENSHOTS")) GTEST_SKIP() << "MIRL_SCREENSHOTS is not set";
    for (const char* scheme : {"light", "dark"}) {
        app.environment().defaults.setString(appearanceChoiceKey, scheme);
        const std::string suffix = std::string("-") + scheme;
        // Each picture once the step stands in its place.
        auto waitForStep = [&](int step) {
            // The lambda has the fixture method's name, so this-> is needed to reach the method.
            // It adds the end of the motion: a mapped column may still be rising or fading in.
            this->waitForStep(step);
            ASSERT_TRUE(test::runMainLoopUntil(
                [&] { return view->stepOffset() < 0.01 && view->stepColumn()->get_opacity() > 0.999; }, 30));
        };
        while (view->flow().step() > 0) view->goBack();
        // The dark round begins where the light one ended, on step 2, so the loop above goes back
        // twice. It runs no main loop, and so relies on goBack() lowering the step at once.
        waitForStep(0);
        savePicture(*window, "onboarding-profile" + suffix);
        view->flow().setAppearanceVisible(true);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] { return view->appearanceSheet() && view->appearanceSheet()->get_mapped(); }));
        savePicture(*view->appearanceSheet(), "onboarding-appearance" + suffix);
        view->flow().setAppearanceVisible(false);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !view->appearanceSheet(); }));
        view->advance();
        waitForStep(1);
        savePicture(*window, "onboarding-import" + suffix);
        view->advance();
        // The scene stops at the last step without advancing past it, so the onboarding stays open
        // and the view pointer holds for the next round.
        waitForStep(2);
        if (auto* expander = findWidget<Gtk::Expander>(*view->stepColumn())) expander->set_expanded(true);
        savePicture(*window, "onboarding-search" + suffix);
    }
}

}  // namespace onboarding_view
