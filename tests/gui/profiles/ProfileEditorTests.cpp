/*
 * Drives the profile editor inside a live browser window, mixing direct calls on its widgets with
 * real pointer and key input. A request is the ID put in state->editingProfileID: the window
 * answers it with an editor, and ending the editor clears it. Colour, icon, transparency and name
 * are changed in the editor's own copy, read through values() and its fields, and reach the app's
 * profile on save. Opening, closing and repainting happen while the main loop runs, so a test
 * waits with runMainLoopUntil before it looks at the outcome. After editor() has turned null, the
 * old editor pointer is no longer used.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "../../core/sites/SiteFixtures.h"
#include "core/app/Appearance.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileTint.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowProfileTint.h"
#include "gui/app/DesktopAppearance.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/profiles/ProfileColorPadView.h"
#include "gui/profiles/ProfileEditor.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/profiles/ProfileThemeControlsView.h"
#include "gui/profiles/ProfileThemePreviewView.h"
#include "gui/sidebar/SidebarControls.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "gui/windows/TransparencyControl.h"
#include "gui/windows/WindowChrome.h"
#include "gui/windows/WindowRootView.h"
#include "support/KeyPress.h"
#include "support/MainLoop.h"
#include "support/WebApplication.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"
#include "support/xinput/XPointer.h"

using namespace mirl;

namespace profile_editor {

// Searches depth first, the root itself included, and gives the first widget whose C++ type is T
// or derives from it. The result is null when the tree holds none, and it still belongs to the
// tree, so callers check it and don't delete it.
template <class T>
T* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child)) return found;
    return nullptr;
}

// Gives each test one shown window on its own BrowserWindowState, plus the two helpers that open
// an editor and read back what the app has stored.
class ProfileEditorTest : public test::WebApplicationTest<> {
protected:
    // gtk_init_check reports an absent display as false instead of ending the process, so the
    // suite fails with a readable message.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        // gtk_init_check sets up only the C library. This registers gtkmm's wrappers, without
        // which the dynamic_casts over child widgets could not find C++ types.
        Gtk::init_gtkmm_internals();
    }
    // present() only asks for the window; its size comes from a later layout. The wait for a width
    // above 0 keeps tests from working with a window that has no geometry yet.
    void SetUp() override {
        state = app.openWindow(profileID, std::nullopt, false);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->set_default_size(1000, 700);
        window->present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return window->get_width() > 0; }, 60));
    }
    // The window was built on *state, so it goes first and the state is told of the closing
    // afterwards. The reverse order would leave a live window on a state that has already closed.
    void TearDown() override {
        window.reset();
        state->windowWillClose();
    }

    // Sets the request and runs the main loop until the window has an editor on screen. After a
    // timeout the result may be null, so callers assert it before use.
    ProfileEditor* openEditor(const Uuid& id) {
        state->editingProfileID = id;
        ProfileEditor* editor = nullptr;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a pointer. The lambda stores the editor as it checks it, so the
        // last one seen is what is returned.
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] { return (editor = window->profileEditor().editor()) && editor->get_mapped(); }, 60));
        return editor;
    }
    // Looks the profile up in the app at each call, so it shows what was saved and not the
    // editor's copy. The lookup is dereferenced unchecked: the ID must belong to a profile that
    // still exists.
    const Profile& stored(const Uuid& id) { return *app.profile(id); }

    // Declared before window: members are destroyed in reverse order, so the window that refers to
    // this state goes before it.
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
};

TEST_F(ProfileEditorTest, EditProfileOpensTheEditorAndReturnSavesWhatThePadChose) {
    auto* editor = openEditor(profileID);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->nameField().get_text().raw(), stored(profileID).name);
    // The editor belongs to this browser window and is modal, which keeps the window below from
    // taking input while a profile is being edited.
    EXPECT_TRUE(editor->get_transient_for() == window.get());
    EXPECT_TRUE(editor->get_modal());
    auto& pad = editor->themeControls().pad();
    // The coordinates below come from the pad's width. Before its layout the width is 0 and the
    // press would land at x = -30, outside the pad.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pad.get_width() > 0; }, 30));
    // A press and drag to the pad's upper right: a pure hue near 1 at full intensity.
    pad.pointer(true, pad.get_width() - 30, 30);
    test::saveWidgetPicture(GTK_WIDGET(editor->gobj()), "profile-editor-pad-dragging");
    // Releasing at the same point ends the drag without moving the choice.
    pad.pointer(false, pad.get_width() - 30, 30);
    // A copy, since the editor is gone by the time the stored profile is compared with it.
    const auto chosen = editor->values().theme;
    ASSERT_TRUE(chosen.customTint);
    EXPECT_EQ(chosen.customTint->richness, 1);
    EXPECT_GT(chosen.strength, 0.14);
    // Nothing is stored before saving.
    EXPECT_FALSE(stored(profileID).personalization && stored(profileID).personalization->customTint);
    // The tint the window has before the save, kept to prove further down that saving changed it.
    const auto before = blendedProfileTint(*state, state->profileSwitch, false);

    // The spaces at both ends check that saving trims the name: "  renamed  " must be stored as
    // "renamed".
    editor->nameField().set_text("  renamed  ");
    // Emits the signal that a text field sends on Return, so the save runs without any keyboard
    // focus.
    g_signal_emit_by_name(editor->nameField().gobj(), "activate");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    EXPECT_FALSE(state->editingProfileID.get());
    const Profile& profile = stored(profileID);
    EXPECT_EQ(profile.name, "renamed");
    ASSERT_TRUE(profile.personalization);
    EXPECT_EQ(profile.personalization->customTint, chosen.customTint);
    EXPECT_EQ(profile.personalization->privateUsesProfileColor, false);
    // Transparency wasn't touched, yet it must be stored: an empty optional does not equal 0, so
    // this fails if the save leaves the value out.
    EXPECT_EQ(profile.personalization->windowTransparency, 0);
    // The window's surface follows the saved colour.
    const auto after = blendedProfileTint(*state, state->profileSwitch, false);
    // Were the two tints equal, the wait for the surface below would succeed even if the surface
    // had ignored the save.
    EXPECT_NE(before, after);
    auto* surface = findWidget<ProfileWindowSurface>(*window);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return surface->shown().color == after; }, 30));
}

// Finds the first button, depth first, whose label is exactly this text. A button that isn't on
// screen matches too, so a caller that wants to click it has to check that it is mapped. Null when
// there is none.
Gtk::Button* buttonLabelled(Gtk::Widget& root, const std::string& label) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && button->get_label().raw() == label)
        return button;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = buttonLabelled(*child, label)) return found;
    return nullptr;
}

// Everything through the real pointer and keyboard: the switcher's "edit profile…", a drag on
// the pad, then Return. The saved colour tints the surface behind the sidebar and the page.
TEST_F(ProfileEditorTest, APadColourPickedWithThePointerAndSavedWithReturnRetintsTheWindowAndSidebar) {
    using Pointer = test::XPointer;
    auto* controls = findWidget<SidebarControls>(*window);
    ASSERT_TRUE(controls);
    auto* surface = findWidget<ProfileWindowSurface>(*window);
    ASSERT_TRUE(surface);
    const auto before = blendedProfileTint(*state, state->profileSwitch, false);
    // The surface has to show the old tint first; otherwise a late first paint could be taken for
    // the effect of the save.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return surface->shown().color == before; }, 30));

    controls->toggleProfilePicker();
    Gtk::Button* edit = nullptr;
    // The real pointer needs a place on the screen, so the button must be mapped and have a width,
    // not merely exist.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            edit = buttonLabelled(controls->profilePicker(), "edit profile…");
            return edit && edit->get_mapped() && edit->get_width() > 0;
        },
        30));
    Pointer::move(Pointer::centreOf(*edit));
    Pointer::settle();
    Pointer::click();
    ProfileEditor* editor = nullptr;
    // is_active matters here: Return is typed later as a real key and goes to whichever window
    // holds the keyboard. An editor that is only mapped might not receive it.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return (editor = window->profileEditor().editor()) && editor->get_mapped() && editor->is_active();
        },
        60))
        << "the switcher's edit profile… showed no editor with the keyboard";
    // The switcher's button works through the same property that openEditor sets by hand in the
    // other tests.
    EXPECT_EQ(state->editingProfileID.get(), std::optional<Uuid>(profileID));

    auto& pad = editor->themeControls().pad();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pad.get_width() > 0 && pad.get_mapped(); }, 30));
    // A drag to the pad's upper right: a hue near 1 at full intensity.
    const auto from = Pointer::at(pad, pad.get_width() / 2.0, pad.get_height() / 2.0);
    const auto to = Pointer::at(pad, pad.get_width() - 30, 30);
    Pointer::move(from);
    Pointer::settle();
    Pointer::button(true);
    Pointer::glide(from, to, 6);
    Pointer::button(false);
    // Real input reaches the pad through the display server and the main loop, so unlike with
    // pad.pointer() the colour can't be read right after the release. The tint is tested before
    // the strength, and the lines below may then dereference it.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return editor->values().theme.customTint && editor->values().theme.strength > 0.14; }, 30))
        << "the drag chose no colour";
    const auto chosen = editor->values().theme;
    EXPECT_EQ(chosen.customTint->richness, 1);
    EXPECT_GT(chosen.customTint->hue, 0.85);

    Pointer::typeKey(GDK_KEY_Return);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30))
        << "Return did not save";
    EXPECT_FALSE(state->editingProfileID.get());
    const Profile& profile = stored(profileID);
    ASSERT_TRUE(profile.personalization);
    EXPECT_EQ(profile.personalization->customTint, chosen.customTint);
    EXPECT_DOUBLE_EQ(profile.personalization->tintStrength, chosen.strength);

    // The surface under the sidebar and the page takes the profile's new window tint.
    const auto after = blendedProfileTint(*state, state->profileSwitch, false);
    EXPECT_NE(before, after);
    // Works out the tint from the chosen colour and strength alone, so the comparison does not
    // rest only on blendedProfileTint agreeing with itself.
    const auto expected =
        ProfileColor::windowTint(chosen.customTint->rgbComponents(), false, chosen.strength);
    EXPECT_NEAR(after.red, expected.red, 1e-9);
    EXPECT_NEAR(after.green, expected.green, 1e-9);
    EXPECT_NEAR(after.blue, expected.blue, 1e-9);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return surface->shown().color == after; }, 30));
    // shown().color is the value the surface holds, not proof that it was painted. Waiting for
    // frames lets the new colour reach the picture read next.
    EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
    const auto pixels = test::widgetPixels(GTK_WIDGET(window->gobj()));
    ASSERT_GT(pixels.width, 0);
    // Pixel channels run from 0 to 255 and colour channels from 0 to 1. A red of 0.5 becomes
    // 127.5, so 125 to 130 pass while 124 and 131 fail. Alpha is not compared.
    auto near = [](const std::array<int, 4>& pixel, const RgbaColor& colour) {
        return std::abs(pixel[0] - colour.red * 255) <= 3 && std::abs(pixel[1] - colour.green * 255) <= 3 &&
               std::abs(pixel[2] - colour.blue * 255) <= 3;
    };
    // An empty stretch of the sidebar, below its rows.
    const auto sidebar = pixels.at(30, pixels.height * 3 / 5);
    // The sampled row is three fifths down the picture: at a height of 700 that is row 420, 30
    // pixels from the left edge.
    EXPECT_TRUE(near(sidebar, after)) << sidebar[0] << " " << sidebar[1] << " " << sidebar[2];
    // Also requires the change to exceed the tolerance: a pixel close to both tints would prove
    // nothing.
    EXPECT_FALSE(near(sidebar, before));
    test::saveWidgetPicture(GTK_WIDGET(window->gobj()), "profile-editor-saved-window");
}

TEST_F(ProfileEditorTest, EscapeCancelsAndCancelKeepsTheStoredImage) {
    // The image is put straight into the stored profile, so the editor opens with something to
    // remove and offers "replace image…".
    app.updateProfile(profileID, [](Profile& profile) { profile.customIconPNG = Bytes{test::fixture("blue.png")}; });
    auto* editor = openEditor(profileID);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->removeImageButton().get_visible());
    EXPECT_EQ(editor->importButton().get_label(), "replace image…");
    // Removes the image from the editor's copy alone. The label changes at once, while the stored
    // image must still be there after cancel.
    editor->removeImage();
    EXPECT_EQ(editor->importButton().get_label(), "import PNG or SVG…");
    editor->cancel();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    EXPECT_TRUE(stored(profileID).customIconPNG);
    // A name of spaces only can't be saved.
    editor = openEditor(profileID);
    editor->nameField().set_text("   ");
    EXPECT_FALSE(editor->saveButton().get_sensitive());
    // Calls save directly, past the greyed-out button: save itself has to refuse a blank name,
    // which shows in the same editor still being open.
    editor->save();
    EXPECT_EQ(window->profileEditor().editor(), editor);
    editor->cancel();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
}

TEST_F(ProfileEditorTest, EscapeAndClosingTheWindowEndTheEditorWithoutSaving) {
    // Copied, because stored() returns a reference and the comparison needs the name from before
    // the editing.
    const std::string name = stored(profileID).name;
    // The second round opens an editor for the same profile, so it also checks that Escape left
    // the window able to show one again.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "close");
        auto* editor = openEditor(profileID);
        ASSERT_TRUE(editor);
        editor->nameField().set_text("not kept");
        // Escape arrives as a key press on the editor. gtk_window_close sends a close request, as
        // a title bar's close button does, so the editor's own handling of it runs.
        if (escape)
            EXPECT_TRUE(test::pressWidgetKey(GTK_WIDGET(editor->gobj()), GDK_KEY_Escape));
        else
            gtk_window_close(GTK_WINDOW(editor->gobj()));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
        EXPECT_EQ(stored(profileID).name, name);
    }
}

TEST_F(ProfileEditorTest, AnImportedPNGBecomesTheIconTheSwitcherShows) {
    test::TempDir files;
    const auto file = files / "face.PNG";
    // The copy's extension is in capitals, so the import must accept "PNG" as well as "png".
    std::filesystem::copy_file(std::string(MIRL_TESTS_DIR "/core/profiles/fixtures/wide-1024x512.png"), file);
    auto* editor = openEditor(profileID);
    ASSERT_TRUE(editor);
    // Other work may wait there already on a slow machine (the session's save, once its timer ran).
    const auto waiting = background.pendingCount();
    // importIcon returns before the file is read: the job waits in the queue, and importing()
    // stays true until its result is back in the editor.
    editor->importIcon(file);
    EXPECT_TRUE(editor->importing());
    // The file is read and decoded on the application's background queue, not on the main thread.
    EXPECT_EQ(background.pendingCount(), waiting + 1);
    EXPECT_TRUE(editor->importing());
    // Runs the queued job. Its result may still need the main loop to reach the editor, hence the
    // wait that follows.
    background.runAll();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !editor->importing(); }, 60));
    EXPECT_FALSE(editor->iconError().get_visible());
    ASSERT_TRUE(editor->values().customIconPNG);
    auto* header = findWidget<ProfileIcon>(editor->header());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->face(), ProfileIconFace::picture);

    // A file that is no picture gives the one message and keeps the icon.
    const auto junk = files / "junk.png";
    // A Python script under a .png name: the extension suggests a picture, so it is the content
    // that must be turned down.
    std::filesystem::copy_file(std::string(MIRL_TESTS_DIR "/core/sites/fixtures/make-fixtures.py"), junk);
    editor->importIcon(junk);
    background.runAll();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !editor->importing(); }, 60));
    EXPECT_TRUE(editor->iconError().get_visible());
    EXPECT_EQ(editor->iconError().get_text(),
              "Couldn’t read this icon. Use a PNG up to 1 MB or a self-contained SVG up to 128 KB.");
    // The failed import must leave the earlier picture in the editor's copy, and the save below
    // then stores that one.
    EXPECT_TRUE(editor->values().customIconPNG);
    editor->save();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    ASSERT_TRUE(stored(profileID).customIconPNG);

    auto* controls = findWidget<SidebarControls>(*window);
    ASSERT_TRUE(controls);
    ProfileIcon* icon = nullptr;
    // The icon is looked up again on each pass, so the wait still works if the button gets a new
    // icon widget meanwhile.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return (icon = findWidget<ProfileIcon>(controls->profileButton())) && icon->face() == ProfileIconFace::picture; }, 30));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->face(), ProfileIconFace::picture);
}

TEST_F(ProfileEditorTest, TheOnlyRegularProfileCannotBeDeletedAndSaysWhy) {
    // The two default profiles: both regular, so the first may go until the second is gone.
    const Uuid second = app.profiles.get()[1].id;
    auto* editor = openEditor(profileID);
    // deleteButton() is null for a private profile, so it is checked along with the editor before
    // it is used.
    ASSERT_TRUE(editor && editor->deleteButton());
    EXPECT_TRUE(editor->deleteButton()->get_sensitive());
    EXPECT_EQ(editor->deleteButton()->get_tooltip_text(), "delete this profile and its local browsing data");
    editor->cancel();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));

    // Deleting the second through its editor: the question, then the deletion.
    editor = openEditor(second);
    // confirmDeletion only puts the question. The profile goes after the answer, and the test
    // waits first for the app to lose it and then for its editor to close.
    editor->confirmDeletion();
    ASSERT_TRUE(editor->deletionAlert());
    editor->deletionAlert()->respond(1000);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !app.profile(second); }, 60));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));

    editor = openEditor(profileID);
    ASSERT_TRUE(editor && editor->deleteButton());
    // With the second profile gone this is the last regular one: the button stays visible but
    // can't be pressed, and its tooltip gives the reason.
    EXPECT_FALSE(editor->deleteButton()->get_sensitive());
    EXPECT_EQ(editor->deleteButton()->get_tooltip_text(), "keep at least one regular profile");
    test::saveWidgetPicture(GTK_WIDGET(editor->gobj()), "profile-editor-regular");
    editor->cancel();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
}

TEST_F(ProfileEditorTest, APrivateProfileHasTheColourToggleAndNoDeleteButton) {
    state->createProfile("hidden", "🕶", true);
    // createProfile also selects the new profile in this window, which is how the test learns its
    // ID.
    const Uuid hidden = state->selectedProfileID.get();
    auto* editor = openEditor(hidden);
    ASSERT_TRUE(editor);
    // A private profile has no delete button at all, unlike the last regular profile, whose button
    // is there but disabled.
    EXPECT_FALSE(editor->deleteButton());
    ASSERT_TRUE(editor->privateColorToggle());
    editor->privateColorToggle()->set_active(true);
    test::saveWidgetPicture(GTK_WIDGET(editor->gobj()), "profile-editor-private");
    editor->save();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    EXPECT_EQ(stored(hidden).personalization->privateUsesProfileColor, true);
}

TEST_F(ProfileEditorTest, TheTransparencyMovedIntoTheEditorAndTheSurfaceFollowsItOnSave) {
    auto* editor = openEditor(profileID);
    ASSERT_TRUE(editor);
    auto& track = editor->themeControls().transparency().track();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return track.get_width() > 0; }, 30));
    EXPECT_EQ(editor->themeControls().transparency().percentLabel().get_text(), "0%");
    // Emitting the signal runs the track's listeners without a pointer; setValue then gives the
    // control the same value.
    track.changed.emit(0.975);
    editor->themeControls().transparency().setValue(0.975);
    // The editor's copy holds it; the window does not until it is saved.
    EXPECT_DOUBLE_EQ(editor->values().theme.transparency, 0.975);
    editor->save();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    EXPECT_DOUBLE_EQ(*stored(profileID).personalization->windowTransparency, 0.975);
    auto* surface = findWidget<ProfileWindowSurface>(*window);
    ASSERT_TRUE(surface);
    // The surface keeps at least 28 percent opacity even at full transparency. Here 0.72 × 0.975
    // is 0.702, which leaves 0.298.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(surface->opacity() - (1 - 0.72 * 0.975)) < 1e-9; }, 30));
    EXPECT_TRUE(window->has_css_class("translucent"));
    // The switcher holds no slider of its own any more.
    auto* controls = findWidget<SidebarControls>(*window);
    ASSERT_TRUE(controls);
    // The picker is opened before the search, so that a slider can't go unnoticed merely because
    // the picker is closed.
    controls->toggleProfilePicker();
    EXPECT_TRUE(controls->profilePickerShown());
    EXPECT_FALSE(findWidget<TransparencyControl>(*controls));
    controls->toggleProfilePicker();
}

TEST_F(ProfileEditorTest, AnEditorWhoseProfileGoesCloses) {
    const Uuid second = app.profiles.get()[1].id;
    auto* editor = openEditor(second);
    ASSERT_TRUE(editor);
    // Replaces the whole list instead of deleting through the editor, so the editor has to notice
    // by itself that its profile is gone, and the request must be cleared as well.
    app.profiles = std::vector<Profile>{stored(profileID)};
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    EXPECT_FALSE(state->editingProfileID.get());
}

TEST_F(ProfileEditorTest, PreviewsAndPadLookInLightAndDark) {
    // The toolkit's own widgets take the chosen scheme as in the program.
    DesktopAppearance look(MirlAppearance::shared(), defaults);
    for (const char* choice : {"light", "dark"}) {
        defaults.setString(appearanceChoiceKey, choice);
        auto* editor = openEditor(profileID);
        ASSERT_TRUE(editor);
        // Both previews exist under either choice: each shows its own scheme, whatever the program
        // itself is using.
        auto* light = editor->themeControls().preview(false);
        auto* dark = editor->themeControls().preview(true);
        ASSERT_TRUE(light && dark);
        EXPECT_EQ(light->statusText(), "light");
        EXPECT_EQ(dark->statusText(), "dark");
        EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(editor->gobj()), 3));
        test::saveWidgetPicture(GTK_WIDGET(editor->gobj()), std::string("profile-editor-") + choice);
        // The pad while it is dragged: the dots grow around the knob.
        auto& pad = editor->themeControls().pad();
        // The first call presses and the second moves with the button still down, so the picture
        // catches a drag in progress. The release comes after it.
        pad.pointer(true, pad.get_width() * 0.3, pad.get_height() * 0.4);
        pad.pointer(true, pad.get_width() * 0.35, pad.get_height() * 0.45);
        EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(editor->gobj()), 3));
        test::saveWidgetPicture(GTK_WIDGET(editor->gobj()),
                                std::string("profile-editor-pad-dragging-") + choice);
        pad.pointer(false, pad.get_width() * 0.35, pad.get_height() * 0.45);
        // Cancelling drops the colour picked above, so the dark round starts from the same stored
        // profile as the light one.
        editor->cancel();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    }
    // A private profile's editor under either choice.
    state->createProfile("hidden", "🕶", true);
    const Uuid hidden = state->selectedProfileID.get();
    for (const char* choice : {"light", "dark"}) {
        defaults.setString(appearanceChoiceKey, choice);
        auto* editor = openEditor(hidden);
        ASSERT_TRUE(editor);
        EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(editor->gobj()), 3));
        test::saveWidgetPicture(GTK_WIDGET(editor->gobj()), std::string("profile-editor-private-") + choice);
        editor->cancel();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !window->profileEditor().editor(); }, 30));
    }
    // Puts the choice back, which the last round left at "dark".
    defaults.setString(appearanceChoiceKey, "system");
}

}  // namespace profile_editor
