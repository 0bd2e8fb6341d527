/*
 * Plays a login page's key presses, and one click, into the window's password fill and checks what
 * comes of them in three places: the tab's selected row, the scripts sent to the page, and the
 * window's offer. The offer built in the fixture links these, because a key counts only when it
 * names the field the offer was made for. No password is filled here; the checks stop at whether
 * authentication has begun.
 */
#include <gtest/gtest.h>

#include "core/passwords/CredentialScripts.h"
#include "core/passwords/tab/TabPasswords.h"
#include "support/WindowFixture.h"

using namespace mirl;

namespace {

// A selected tab showing a secure login page, with the window's fill offer for its field.
class PasswordSuggestionKeys : public test::WindowTest {
protected:
    void SetUp() override {
        test::WindowTest::SetUp();
        tab = showPages(1)[0];
        tab->activate();
        finishLoading(*tab);
        pageOf(*tab).onlySecureContent = true;
        PasswordFillOffer offer;
        offer.tabID = tab->id;
        // Read after the load has finished, so the offer belongs to the page the tab shows now.
        offer.navigationID = tab->currentNavigation.id;
        offer.origin = "https://example.com";
        offer.usernames = {"ada", "bob", "carol"};
        offer.targetID = target;
        window->passwords.passwordFillOffer = offer;
        // -1 means no row is selected, so the first ArrowDown lands on row 0.
        TabPasswords::of(*tab)->suggestions.selection = -1;
    }

    void key(const std::string& name, const std::string& targetID = target) {
        sender.mainFrame = true;
        sender.origin = "https://example.com";
        window->passwordFill.handleMessage(
            *tab, JsonValue::object({{"action", "key-fill"}, {"targetID", targetID}, {"key", name}}), sender);
    }

    // The last selection hook the page was sent.
    std::optional<bool> selectedHook() {
        // Searches from the newest script back; nullopt means no hook was sent, which differs from
        // one sent with false.
        for (auto it = pageOf(*tab).asyncScripts.rbegin(); it != pageOf(*tab).asyncScripts.rend(); ++it)
            if (it->first == suggestionSelectionHook) return it->second.find("selected")->asBool();
        return std::nullopt;
    }

    static constexpr const char* target = "0123456789abcdef0123456789abcdef";
    std::shared_ptr<BrowserTab> tab;
    ScriptMessageSender sender;
};

}  // namespace

TEST_F(PasswordSuggestionKeys, ArrowsMoveTheSelectionAndTellThePage) {
    key("ArrowDown");
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), 0);
    EXPECT_EQ(selectedHook(), true);
    // Three rows wrap at both ends: up from 0 gives 2, and down from 2 gives 0.
    key("ArrowUp");
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), 2);
    key("ArrowDown");
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), 0);

    // Typing narrows the rows: one match leaves one row to move over.
    TabPasswords::of(*tab)->suggestions.query = "bo";
    key("ArrowDown");
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), 0);
    TabPasswords::of(*tab)->suggestions.query = "zed";
    // No name matches "zed", so there is no row left to hold the selection.
    key("ArrowDown");
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), -1);
    EXPECT_EQ(selectedHook(), false);
}

TEST_F(PasswordSuggestionKeys, EscapeClosesTheOfferAndEnterWithoutARowFillsNothing) {
    key("Enter");
    EXPECT_TRUE(window->passwords.passwordFillOffer.get());
    EXPECT_EQ(selectedHook(), false);
    EXPECT_FALSE(window->passwords.passwordAuthentication);
    key("Escape");
    EXPECT_FALSE(window->passwords.passwordFillOffer.get());
    EXPECT_EQ(selectedHook(), false);
}

TEST_F(PasswordSuggestionKeys, KeysOfAnotherFieldOrWithoutAKeyAreIgnored) {
    key("ArrowDown", "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), -1);
    // Asks whether the optional holds anything, so even a hook carrying false would fail here.
    EXPECT_FALSE(selectedHook());
    window->passwordFill.handleMessage(
        *tab, JsonValue::object({{"action", "key-fill"}, {"targetID", target}}), sender);
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), -1);
    EXPECT_FALSE(selectedHook());
}

TEST_F(PasswordSuggestionKeys, AClickOnARowOfAReplacedOfferFillsNothing) {
    const PasswordFillOffer shown = *window->passwords.passwordFillOffer.get();
    PasswordFillOffer newer = shown;
    // Only the id differs, so it alone can mark the shown card as outdated.
    newer.id = Uuid::make();
    window->passwords.passwordFillOffer = newer;
    window->passwordFill.fillFromSuggestionCard(shown, "ada");
    EXPECT_FALSE(window->passwords.passwordAuthentication);
    EXPECT_TRUE(window->passwords.passwordFillOffer.get());
}
