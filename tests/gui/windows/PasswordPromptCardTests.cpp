/*
 * Shows the password prompt card over an empty window and follows an offer through saving,
 * cancelling, updating and dismissal. The fixture puts the offer in the window's state, and show()
 * builds the card from it with an in-memory vault and an owner check that the test answers.
 * Results are awaited on the main loop.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "core/windows/WindowPasswordSaving.h"
#include "gui/windows/PasswordPromptCard.h"
#include "support/FakePasswordSaving.h"
#include "support/MainLoop.h"
#include "support/ScreenCapture.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

class PasswordPromptCardTest : public WindowTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    PasswordPromptCardTest() {
        offer.profileID = first;
        offer.origin = "https://accounts.example.com";
        // Long enough to make the card wrap it.
        offer.username = "ada.lovelace.with.a.rather.long.address.that.wraps@analytical-engines.example.com";
        offer.password = "secret";
        window->passwords.passwordOffer = offer;
        gtkWindow.set_default_size(520, 420);
        overlay.set_child(background);
        gtkWindow.set_child(overlay);
    }
    // Hides the window while the overlay, card and vault still exist.
    ~PasswordPromptCardTest() override { gtkWindow.set_visible(false); }

    PasswordPromptCard& show() {
        // The overlay owns the managed card; `card` only points to it.
        card = Gtk::make_managed<PasswordPromptCard>(
            makePasswordSavePrompt(window->passwordFill, offer, vault, owner));
        overlay.add_overlay(*card);
        gtkWindow.present();
        runMainLoopUntil([this] { return card->get_mapped() && card->get_width() > 0; }, 30);
        return *card;
    }
    bool settled(const std::function<bool()>& done) { return runMainLoopUntil(done, 10); }

    // Members are destroyed in reverse order, so the vault and owner check, which the prompt was
    // given, outlast the widgets.
    PasswordOffer offer;
    MemoryVault vault;
    HeldOwnerCheck owner;
    Gtk::Window gtkWindow;
    Gtk::Overlay overlay;
    Gtk::Box background;
    PasswordPromptCard* card = nullptr;
};

TEST_F(PasswordPromptCardTest, TheCardAsksToSaveAndDisablesItsButtonsWhileSaving) {
    auto& shown = show();
    EXPECT_EQ(std::string(shown.titleLabel().get_text()), "save this password?");
    EXPECT_EQ(std::string(shown.primaryButton().get_label()), "save");
    EXPECT_EQ(shown.get_halign(), Gtk::Align::END);
    captureScreen(gtkWindow, "password-prompt");
    shown.primaryButton().activate();
    // The save stays in this state until the owner check is answered, which leaves time to inspect
    // the buttons.
    ASSERT_TRUE(settled([&] { return std::string(shown.primaryButton().get_label()) == "saving\u2026"; }));
    EXPECT_FALSE(shown.primaryButton().get_sensitive());
    EXPECT_FALSE(shown.notNowButton().get_sensitive());
    EXPECT_FALSE(shown.neverButton().get_sensitive());
    EXPECT_TRUE(shown.dismissButton().get_sensitive());
    owner.answer(OwnerAuthentication::Outcome::cancelled);
    ASSERT_TRUE(settled([&] { return shown.primaryButton().get_sensitive(); }));
    EXPECT_EQ(std::string(shown.primaryButton().get_label()), "save");
    // Cancelling the check keeps the offer, so saving can be tried again.
    EXPECT_TRUE(window->passwords.passwordOffer.get());
}

TEST_F(PasswordPromptCardTest, AStoredLoginIsOfferedAsAnUpdate) {
    // Same profile, origin and username as the offer but another password, stored before show()
    // builds the prompt.
    vault.logins[{first, offer.origin, offer.username}] = {"old", "title", "notes"};
    auto& shown = show();
    ASSERT_TRUE(settled([&] { return std::string(shown.titleLabel().get_text()) == "update this password?"; }));
    EXPECT_EQ(std::string(shown.primaryButton().get_label()), "update");
    shown.dismissButton().activate();
    EXPECT_TRUE(settled([&] { return !window->passwords.passwordOffer.get(); }));
}

}  // namespace
}  // namespace mirl::test
