/*
 * Plays a login page's password script against a window: messages that remember a username, submit
 * a login, ask for a fill offer, and move or dismiss that offer. post() hands such a message to
 * the window's passwordFill; the offers to save and to fill are then read from window->passwords,
 * and the anchor, query, selection and approved fill from the tab's TabPasswords. A fill has three
 * steps in a fixed order: fill() requests it, env.owner.answer() settles the owner check, and
 * answerFills() gives the page's reply to the script. Time limits run on manual clocks, and
 * env.settle() lets queued work finish before state is read.
 */
#include <gtest/gtest.h>

#include "core/passwords/CredentialScripts.h"
#include "core/passwords/PasswordVault.h"
#include "core/passwords/SystemPasswordPicker.h"
#include "core/passwords/tab/TabPasswords.h"
#include "support/WindowFixture.h"

using namespace mirl;

namespace {

// A field id in the accepted form, 32 hex digits. The offer cases below refuse one of 31 digits
// and one with other letters.
constexpr const char* target = "0123456789abcdef0123456789abcdef";

// The four field values are JsonValue and not double, so a case can send the wrong type, such as
// true for the height.
JsonValue fieldAnchorMessage(JsonValue x, JsonValue y, JsonValue width, JsonValue height,
                             double viewportWidth = 800, double viewportHeight = 600) {
    return JsonValue::object({{"x", x},
                              {"y", y},
                              {"width", width},
                              {"height", height},
                              {"viewportWidth", viewportWidth},
                              {"viewportHeight", viewportHeight}});
}

// What the anchor in offerFill() should turn into. The numbers are repeated in the follow-up
// messages too, so change them together.
const PasswordFieldAnchor offeredAnchor{100, 50, 200, 30, 800, 600};

// An "offer-fill" of the page's focused login field.
JsonValue offerFill() {
    // Passes each check as it stands, so a case can alter one entry and test that check alone.
    // With passwordOnly false, a remembered username doesn't narrow the offer.
    return JsonValue::object({{"action", "offer-fill"},
                              {"stage", "login"},
                              {"passwordOnly", false},
                              {"targetID", target},
                              {"anchor", fieldAnchorMessage(100, 50, 200, 30)},
                              {"fieldKind", "username"},
                              {"query", "a"},
                              {"userInitiated", true}});
}

// Well formed but not the field of the offer, so a message naming it is refused for the mismatch
// and not for its form.
constexpr const char* otherFieldTarget = "ffffffffffffffffffffffffffffffff";

// The selected tab on a secure page of example.com, whose password script the test plays.
class PasswordCaptureAndFill : public test::WindowTest {
protected:
    void SetUp() override {
        test::WindowTest::SetUp();
        tab = showPages(1)[0];
        tab->activate();
        finishLoading(*tab);
        // Secure content, the main frame and the page's own origin are all conditions for a fill
        // offer. The offer cases take them away one at a time.
        pageOf(*tab).onlySecureContent = true;
        sender.mainFrame = true;
        sender.origin = "https://example.com";
    }

    // The sender is read at the call, so a test speaks for another frame or origin by changing
    // `sender` first.
    void post(JsonValue body) {
        window->passwordFill.handleMessage(*tab, body, sender);
        env.settle();
    }
    // Writes straight to the login store, so neither an offer nor an owner check is involved. The
    // origin matches the page the fixture shows.
    void saveLogin(const std::string& username, const std::string& password) {
        PasswordOffer login;
        login.profileID = first;
        login.origin = "https://example.com";
        login.username = username;
        login.password = password;
        PasswordVault::write(env.logins, login, false);
    }
    // The fill scripts the page was asked to run, answered `filled`.
    int answerFills(bool filled) {
        int count = 0;
        auto& page = pageOf(*tab);
        for (std::size_t i = 0; i < page.asyncScripts.size(); ++i) {
            // The two lists run in step by index. Other scripts and fills already answered are
            // passed over, so the count covers just the fills still waiting.
            if (page.asyncScripts[i].first != *credentialsFillScript() || !page.asyncAnswers[i]) continue;
            ++count;
            ScriptResult result;
            result.value = JsonValue(filled);
            // The callback is taken out of its slot before it runs. A second answerFills() then
            // finds the slot empty and can't answer the same fill twice.
            std::exchange(page.asyncAnswers[i], nullptr)(result);
        }
        env.settle();
        return count;
    }
    void fill(const std::string& username) {
        // Needs no offer posted before it: the tab's current navigation and the field id go along
        // with the request. On return the owner check may still be waiting for its answer.
        window->passwordFill.fillSavedPassword(*tab, username, "https://example.com",
                                               tab->currentNavigation.id, std::string(target));
        env.settle();
    }

    std::shared_ptr<BrowserTab> tab;
    ScriptMessageSender sender;
};

}  // namespace

TEST_F(PasswordCaptureAndFill, APasswordStepTakesTheUsernameRememberedWithin300Seconds) {
    post(JsonValue::object({{"action", "remember-username"}, {"username", "ada"}}));
    env.clock.advance(std::chrono::seconds(299));
    // A login in two steps: the password arrives with an empty username, and the name remembered
    // earlier fills the gap.
    post(JsonValue::object({{"username", ""}, {"password", "secret"}}));
    ASSERT_TRUE(window->passwords.passwordOffer.get());
    EXPECT_EQ(window->passwords.passwordOffer.get()->username, "ada");
    EXPECT_EQ(window->passwords.passwordOffer.get()->origin, "https://example.com");

    // Cleared so that the last check can't see the first offer.
    window->passwords.passwordOffer = std::nullopt;
    // Brings the age of the name to exactly 300 seconds, which is already too old. A password
    // without a username brings no offer.
    env.clock.advance(std::chrono::seconds(1));
    post(JsonValue::object({{"username", ""}, {"password", "secret"}}));
    EXPECT_FALSE(window->passwords.passwordOffer.get());
}

TEST_F(PasswordCaptureAndFill, TheSavedPasswordOffersNothingAndAnotherOneAnOffer) {
    saveLogin("ada", "secret");
    post(JsonValue::object({{"username", "ada"}, {"password", "secret"}}));
    EXPECT_FALSE(window->passwords.passwordOffer.get());
    // Same username, other password: the offer carries the new password, and its title and notes
    // are empty strings.
    post(JsonValue::object({{"username", "ada"}, {"password", "changed"}}));
    ASSERT_TRUE(window->passwords.passwordOffer.get());
    EXPECT_EQ(window->passwords.passwordOffer.get()->password, "changed");
    EXPECT_EQ(window->passwords.passwordOffer.get()->title, "");
    EXPECT_EQ(window->passwords.passwordOffer.get()->notes, "");
}

TEST_F(PasswordCaptureAndFill, TheSameLoginFilledAgainWithin300SecondsAsksOnce) {
    saveLogin("ada", "secret");
    fill("ada");
    // Each owner check adds one entry to `purposes`, so its size counts how often the user was
    // asked.
    ASSERT_EQ(env.owner.purposes.size(), 1u);
    env.owner.answer(OwnerAuthentication::Outcome::success);
    env.settle();
    EXPECT_EQ(answerFills(true), 1);
    // The secret goes only into the fill's arguments, and what is remembered holds none.
    ASSERT_TRUE(TabPasswords::of(*tab)->approvedFill);
    EXPECT_EQ(TabPasswords::of(*tab)->approvedFill->username, "ada");

    env.clock.advance(std::chrono::seconds(299));
    fill("ada");
    // Still one question, and yet a second fill script runs: the earlier approval covers the same
    // login on the same page.
    EXPECT_EQ(env.owner.purposes.size(), 1u);
    EXPECT_EQ(answerFills(true), 1);

    // Once the application was left, the next fill asks again.
    env.desktop.applicationDidResignActive.emit();
    // The clock hasn't moved since the last fill, so it is the application being left, not the
    // time limit, that ends the approval.
    fill("ada");
    EXPECT_EQ(env.owner.purposes.size(), 2u);
}

TEST_F(PasswordCaptureAndFill, AFailedCheckSaysSoAndACancelledOneSaysNothing) {
    saveLogin("ada", "secret");
    fill("ada");
    env.owner.answer(OwnerAuthentication::Outcome::cancelled);
    env.settle();
    // A cancel is the user's own decision, so no error appears, and no script reaches the page.
    EXPECT_FALSE(window->error.get());
    EXPECT_EQ(answerFills(true), 0);

    // A cancelled check doesn't stand in the way of the next fill, which starts a check of its
    // own.
    fill("ada");
    env.owner.answer(OwnerAuthentication::Outcome::failed, "no agent");
    env.settle();
    // The error is a fixed sentence; the detail "no agent" doesn't appear in it.
    EXPECT_EQ(window->error.get(), std::optional<std::string>("couldn’t fill this password. try again."));
    EXPECT_EQ(answerFills(true), 0);
}

TEST_F(PasswordCaptureAndFill, AWindowNotKeyAgainWithinASecondFillsNothing) {
    saveLogin("ada", "secret");
    fill("ada");
    // The window loses key status while the check is open, so the success that follows isn't
    // enough for the fill to go ahead.
    native.key = false;
    env.owner.answer(OwnerAuthentication::Outcome::success);
    env.settle();
    // Runs past the one second the fill waits for the window to become key. Becoming key
    // afterwards no longer revives it.
    env.mainQueue.advance(std::chrono::milliseconds(1100));
    env.settle();
    native.key = true;
    env.settle();
    EXPECT_EQ(answerFills(true), 0);
    EXPECT_FALSE(window->error.get());
    // The check has to be released even when nothing is filled, since a fill is refused while
    // another one authenticates.
    EXPECT_FALSE(window->passwords.passwordAuthentication);
}

TEST_F(PasswordCaptureAndFill, AFormChangedSinceTheOfferSaysToFocusItAgain) {
    saveLogin("ada", "secret");
    fill("ada");
    env.owner.answer(OwnerAuthentication::Outcome::success);
    env.settle();
    // The script did run, hence 1, but it reported that it filled nothing. This gets its own
    // message, different from that of a failed check.
    EXPECT_EQ(answerFills(false), 1);
    EXPECT_EQ(window->error.get(),
              std::optional<std::string>("the login form changed. focus it again to fill."));
}

TEST_F(PasswordCaptureAndFill, ASecondFillWhileOneAuthenticatesIsRefused) {
    saveLogin("ada", "secret");
    saveLogin("bob", "other");
    fill("ada");
    // The first check is still unanswered, so this request is dropped and the user isn't asked a
    // second time.
    fill("bob");
    EXPECT_EQ(env.owner.purposes.size(), 1u);
}

TEST_F(PasswordCaptureAndFill, OfferFillOffersTheSavedUsernamesOnlyWhenEveryCheckHolds) {
    // Saved in reverse, so the expected ada, bob shows that the offer doesn't follow the order of
    // saving.
    saveLogin("bob", "secret");
    saveLogin("ada", "secret");
    struct Case {
        const char* name;
        // Alters the message from offerFill() before it is posted. Empty leaves it as it is.
        std::function<void(JsonValue&)> message;
        // Alters what surrounds the message: preferences, stored logins, sender, page or a
        // remembered username. It runs after the reset at the top of the loop, so its effect is
        // there when the message arrives.
        std::function<void()> before;
        // The offer's usernames; none for no offer.
        std::optional<std::vector<std::string>> usernames;
        // What the tab's query should be after an accepted offer. It isn't looked at in cases
        // without one.
        std::string query = "a";
    };
    const std::vector<std::string> both{"ada", "bob"};
    // A message may leave out query and fieldKind, but not stage, targetID or anchor. For the
    // anchor the cases sit at the limits: in a viewport 800 wide, an x of 800 is outside and 799
    // still overlaps by one pixel, an x of 999,999 is accepted and 1,000,000 isn't, and a width of
    // 1.5 is too small.
    const Case cases[] = {
        {"a focused field of a saved site", {}, {}, both},
        {"no query: empty", [](JsonValue& m) { m.erase("query"); }, {}, both, ""},
        {"a query that is no string: empty", [](JsonValue& m) { m["query"] = 7; }, {}, both, ""},
        {"no fieldKind", [](JsonValue& m) { m.erase("fieldKind"); }, {}, both},
        {"the username step", [](JsonValue& m) { m["stage"] = "username"; }, {}, both},
        {"the password step", [](JsonValue& m) { m["stage"] = "password"; }, {}, both},
        {"another stage", [](JsonValue& m) { m["stage"] = "signup"; }, {}, std::nullopt},
        {"no stage", [](JsonValue& m) { m.erase("stage"); }, {}, std::nullopt},
        {"a target of 31 digits",
         [](JsonValue& m) { m["targetID"] = std::string(target).substr(1); },
         {},
         std::nullopt},
        {"a target that is no hex",
         [](JsonValue& m) { m["targetID"] = std::string(32, 'g'); },
         {},
         std::nullopt},
        {"no target", [](JsonValue& m) { m.erase("targetID"); }, {}, std::nullopt},
        {"a width of 1.5",
         [](JsonValue& m) { m["anchor"] = fieldAnchorMessage(100, 50, 1.5, 30); },
         {},
         std::nullopt},
        {"a height of true",
         [](JsonValue& m) { m["anchor"] = fieldAnchorMessage(100, 50, 200, true); },
         {},
         std::nullopt},
        {"an x of 1,000,000",
         [](JsonValue& m) { m["anchor"] = fieldAnchorMessage(1000000, 50, 200, 30); },
         {},
         std::nullopt},
        {"an x of 999,999 in a wide viewport",
         [](JsonValue& m) { m["anchor"] = fieldAnchorMessage(999999, 50, 200, 30, 999999.5, 600); },
         {},
         both},
        {"a field wholly outside the viewport",
         [](JsonValue& m) { m["anchor"] = fieldAnchorMessage(800, 50, 200, 30); },
         {},
         std::nullopt},
        {"a field overlapping it by one pixel",
         [](JsonValue& m) { m["anchor"] = fieldAnchorMessage(799, 50, 200, 30); },
         {},
         both},
        {"no anchor", [](JsonValue& m) { m.erase("anchor"); }, {}, std::nullopt},
        {"an anchor that is no object", [](JsonValue& m) { m["anchor"] = "here"; }, {}, std::nullopt},
        {"autofill turned off",
         {},
         [this] { setPreferences([](auto& p) { p.autofillPasswords = false; }); },
         std::nullopt},
        {"no saved login", {}, [this] { env.logins.stored.clear(); }, std::nullopt},
        // No system password picker on Linux: a field without saved logins never gets an offer.
        {"no saved login, the picker asked for", [](JsonValue& m) { m["fieldKind"] = "password"; },
         [this] {
             // With the store emptied, an offer could come from the picker alone, which the next
             // line asks for.
             env.logins.stored.clear();
             setPreferences([](auto& p) { p.systemPasswordPicker = true; });
         },
         std::nullopt},
        {"an owner check running", {}, [this] { window->passwords.beginAuthentication(); }, std::nullopt},
        {"a page with insecure content",
         {},
         [this] { pageOf(*tab).onlySecureContent = false; },
         std::nullopt},
        {"a subframe", {}, [this] { sender.mainFrame = false; }, std::nullopt},
        {"another origin's frame", {}, [this] { sender.origin = "https://example.org"; }, std::nullopt},
        {"a password step after its username, saved",
         [](JsonValue& m) {
             // passwordOnly is what brings the remembered username into play: bob is remembered
             // and saved, so the offer names just him.
             m["passwordOnly"] = true;
             m["stage"] = "password";
         },
         [this] {
             post(JsonValue::object({{"action", "remember-username"}, {"username", "bob"}}));
         },
         std::vector<std::string>{"bob"}},
        {"a password step after an unsaved username", [](JsonValue& m) { m["passwordOnly"] = true; },
         [this] {
             // No login is saved for carol, so narrowing to her would leave an empty offer. All
             // saved names are offered instead.
             post(JsonValue::object({{"action", "remember-username"}, {"username", "carol"}}));
         },
         both},
        {"a password step after a username remembered 300 seconds ago",
         [](JsonValue& m) { m["passwordOnly"] = true; },
         [this] {
             post(JsonValue::object({{"action", "remember-username"}, {"username", "bob"}}));
             // At exactly 300 seconds the name no longer counts, the same limit as for the offer
             // to save, and both names come back.
             env.clock.advance(std::chrono::seconds(300));
         },
         both},
        {"a login form after a remembered username",
         {},
         [this] {
             // The name is fresh and saved, but the message still has passwordOnly false, so the
             // offer isn't narrowed.
             post(JsonValue::object({{"action", "remember-username"}, {"username", "bob"}}));
         },
         both},
    };
    // Taken once the logins are saved. Some cases empty the store or change preferences, and each
    // one has to start from this state.
    const auto preferences = app.preferences();
    const auto logins = env.logins.stored;
    for (const auto& c : cases) {
        app.setPreferences(preferences);
        env.logins.stored = logins;
        // A name remembered by one case would otherwise narrow the offer of a later password step.
        tab->pendingLoginUsername.reset();
        // Ends the offer of the case before, and the owner check that one case starts; left
        // running, that check would refuse the offers expected further down.
        window->passwordFill.cancel(false);
        sender.mainFrame = true;
        sender.origin = "https://example.com";
        pageOf(*tab).onlySecureContent = true;
        // What a message that fails a check must leave alone.
        TabPasswords::of(*tab)->suggestions.anchor = PasswordFieldAnchor{1, 2, 3, 4, 5, 6};
        TabPasswords::of(*tab)->suggestions.query = "kept";
        TabPasswords::of(*tab)->suggestions.selection = 1;
        if (c.before) c.before();
        JsonValue message = offerFill();
        if (c.message) c.message(message);
        post(message);

        const auto& offer = window->passwords.passwordFillOffer.get();
        const auto& suggestions = TabPasswords::of(*tab)->suggestions;
        // No offer expected: the marker values set before the message have to come through
        // untouched.
        if (!c.usernames) {
            EXPECT_FALSE(offer) << c.name;
            // A message that fails a check changes nothing.
            EXPECT_EQ(suggestions.anchor.get(), (PasswordFieldAnchor{1, 2, 3, 4, 5, 6})) << c.name;
            EXPECT_EQ(suggestions.query.get(), "kept") << c.name;
            EXPECT_EQ(suggestions.selection.get(), 1) << c.name;
            continue;
        }
        ASSERT_TRUE(offer) << c.name;
        EXPECT_EQ(offer->usernames, *c.usernames) << c.name;
        // The offer records the tab, navigation, origin and field it was made for. Later messages
        // about the offer are matched against these.
        EXPECT_EQ(offer->tabID, tab->id) << c.name;
        EXPECT_EQ(offer->navigationID, tab->currentNavigation.id) << c.name;
        EXPECT_EQ(offer->origin, "https://example.com") << c.name;
        EXPECT_EQ(offer->targetID, std::optional<std::string>(target)) << c.name;
        EXPECT_FALSE(offer->systemField) << c.name;
        EXPECT_EQ(offer->anchor, suggestions.anchor.get()) << c.name;
        // Needed beside the comparison above, which two empty anchors would pass as well.
        EXPECT_TRUE(suggestions.anchor.get()) << c.name;
        EXPECT_EQ(suggestions.query.get(), c.query) << c.name;
        // -1 means that no row is selected; the new offer replaces the 1 set before it.
        EXPECT_EQ(suggestions.selection.get(), -1) << c.name;
    }
}

TEST_F(PasswordCaptureAndFill, ASecondOfferForTheSameFieldIsANewOneWithNoSelection) {
    saveLogin("ada", "secret");
    post(offerFill());
    ASSERT_TRUE(window->passwords.passwordFillOffer.get());
    // Kept as a copy, because the second offer takes the place of the first.
    const Uuid firstOffer = window->passwords.passwordFillOffer.get()->id;
    // Moves the selection away from -1, so that the reset by the second offer can be seen.
    TabPasswords::of(*tab)->suggestions.selection = 1;
    post(offerFill());
    ASSERT_TRUE(window->passwords.passwordFillOffer.get());
    EXPECT_NE(window->passwords.passwordFillOffer.get()->id, firstOffer);
    EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), -1);
}

// Follow-up messages of the page for the window's offer: they are heard only for the same tab,
// navigation, origin and field.
TEST_F(PasswordCaptureAndFill, FollowUpsMoveTheFieldTypeAndDismissOnlyTheirOwnOffer) {
    saveLogin("ada", "secret");
    // The field the follow-up messages name; none leaves the target out.
    std::optional<std::string> heardTarget;
    struct Case {
        const char* name;
        JsonValue message;
        std::function<void()> before;
        // Whether the window still has its offer afterwards. The three values below belong to the
        // tab, which can lose its anchor while the offer stays.
        bool offerStays;
        std::optional<PasswordFieldAnchor> anchor;
        std::string query;
        int selection;
    };
    // The target set here is a placeholder as far as the loop goes: it is overwritten or erased
    // according to heardTarget, so a case changes the speaking field through that variable.
    auto followUp = [](const char* action, JsonValue anchor, const char* query) {
        return JsonValue::object(
            {{"action", action}, {"targetID", target}, {"anchor", anchor}, {"query", query}});
    };
    const PasswordFieldAnchor moved{100, 20, 200, 30, 800, 600};
    // Each case starts from the offered anchor, the query "a" and a selection of 1. A position
    // that is heard replaces anchor and query, and the selection falls to -1 when the query
    // differs: "a" to "ad" resets it, "a" to "a" doesn't. A width of 1, or a y of -40 with a
    // height of 30, which ends at -10 above the viewport, leaves no anchor. A message that isn't
    // heard leaves all three alone.
    const Case cases[] = {
        {"a moved field keeps the selection",
         followUp("position-fill", fieldAnchorMessage(100, 20, 200, 30), "a"),
         {},
         true,
         moved,
         "a",
         1},
        {"typing resets the selection",
         followUp("position-fill", fieldAnchorMessage(100, 50, 200, 30), "ad"),
         {},
         true,
         offeredAnchor,
         "ad",
         -1},
        {"an unusable position hides the card, the offer stays",
         followUp("position-fill", fieldAnchorMessage(100, 50, 1, 30), "a"),
         {},
         true,
         std::nullopt,
         "a",
         1},
        {"a field scrolled out of the viewport",
         followUp("position-fill", fieldAnchorMessage(100, -40, 200, 30), "a"),
         {},
         true,
         std::nullopt,
         "a",
         1},
        {"no query reads as empty",
         JsonValue::object({{"action", "position-fill"},
                            {"targetID", target},
                            {"anchor", fieldAnchorMessage(100, 50, 200, 30)}}),
         {},
         true,
         offeredAnchor,
         "",
         -1},
        {"another field's position", followUp("position-fill", fieldAnchorMessage(100, 20, 200, 30), "x"),
         [&heardTarget] { heardTarget = otherFieldTarget; }, true, offeredAnchor, "a", 1},
        {"a position without a target", followUp("position-fill", fieldAnchorMessage(100, 20, 200, 30), "x"),
         [&heardTarget] { heardTarget = std::nullopt; }, true, offeredAnchor, "a", 1},
        {"a position after the tab navigated",
         followUp("position-fill", fieldAnchorMessage(100, 20, 200, 30), "x"),
         [this] { tab->currentNavigation.id = Uuid::make(); }, true, offeredAnchor, "a", 1},
        {"dismissed",
         JsonValue::object({{"action", "dismiss-fill"}, {"targetID", target}}),
         {},
         false,
         offeredAnchor,
         "a",
         1},
        {"another field's dismissal", JsonValue::object({{"action", "dismiss-fill"}, {"targetID", target}}),
         [&heardTarget] { heardTarget = otherFieldTarget; }, true, offeredAnchor, "a", 1},
        {"a dismissal after the tab navigated",
         JsonValue::object({{"action", "dismiss-fill"}, {"targetID", target}}),
         [this] { tab->currentNavigation.id = Uuid::make(); }, true, offeredAnchor, "a", 1},
        {"a dismissal from another origin",
         JsonValue::object({{"action", "dismiss-fill"}, {"targetID", target}}),
         [this] {
             // Moves the offer's origin and not the sender's. The message still comes from the
             // page's own origin, so it is the comparison with the offer that refuses it.
             window->passwords.passwordFillOffer.modify([](auto& offer) { offer->origin = "https://example.org"; });
         },
         true, offeredAnchor, "a", 1},
    };
    for (const auto& c : cases) {
        window->passwordFill.cancel(false);
        // Set back before `before` runs, since an earlier case may have pointed it at another
        // field or cleared it.
        heardTarget = target;
        // The new offer takes the tab's present navigation id, so the cases that change that id
        // don't disturb those after them.
        post(offerFill());
        ASSERT_TRUE(window->passwords.passwordFillOffer.get()) << c.name;
        const Uuid offered = window->passwords.passwordFillOffer.get()->id;
        // Set by hand, because a new offer starts at -1 and a reset couldn't be told from no
        // change.
        TabPasswords::of(*tab)->suggestions.selection = 1;
        if (c.before) c.before();
        JsonValue message = c.message;
        if (heardTarget)
            message["targetID"] = *heardTarget;
        else
            message.erase("targetID");
        post(message);

        const auto& offer = window->passwords.passwordFillOffer.get();
        EXPECT_EQ(offer.has_value(), c.offerStays) << c.name;
        // The offer keeps the place it was made at; the tab's state follows the field.
        if (offer) {
            EXPECT_EQ(offer->id, offered) << c.name;
            EXPECT_EQ(offer->anchor, offeredAnchor) << c.name;
        }
        // Checked without an offer too: a dismissal takes the offer from the window but leaves the
        // tab's anchor, query and selection as they were.
        EXPECT_EQ(TabPasswords::of(*tab)->suggestions.anchor.get(), c.anchor) << c.name;
        EXPECT_EQ(TabPasswords::of(*tab)->suggestions.query.get(), c.query) << c.name;
        EXPECT_EQ(TabPasswords::of(*tab)->suggestions.selection.get(), c.selection) << c.name;
    }
}

TEST_F(PasswordCaptureAndFill, AnUnchangedPositionIsNotWrittenAgain) {
    saveLogin("ada", "secret");
    post(offerFill());
    int changes = 0;
    // Counts announcements, which comparing values couldn't show: a write of the same value would
    // pass unnoticed. Repeating anchor and query gives 0, while moving y from 50 to 51 gives 1,
    // with nothing added for the unchanged query.
    auto connection = TabPasswords::of(*tab)->suggestions.objectWillChange.connect([&] { ++changes; });
    post(JsonValue::object({{"action", "position-fill"},
                            {"targetID", target},
                            {"anchor", fieldAnchorMessage(100, 50, 200, 30)},
                            {"query", "a"}}));
    EXPECT_EQ(changes, 0);
    post(JsonValue::object({{"action", "position-fill"},
                            {"targetID", target},
                            {"anchor", fieldAnchorMessage(100, 51, 200, 30)},
                            {"query", "a"}}));
    EXPECT_EQ(changes, 1);
    // The handler refers to the local `changes`, so it is disconnected before that goes out of
    // scope.
    connection.disconnect();
}

TEST_F(PasswordCaptureAndFill, NoPickerStartsHereAndACancelDismissingItFinishesTheSelectedTabs) {
    saveLogin("ada", "secret");
    // The preference is on, and still the offer is one of saved logins, start() returns false and
    // the tab holds no picker.
    setPreferences([](auto& p) { p.systemPasswordPicker = true; });
    post(offerFill());
    ASSERT_TRUE(window->passwords.passwordFillOffer.get());
    EXPECT_FALSE(window->passwords.passwordFillOffer.get()->systemField);
    EXPECT_FALSE(SystemPasswordPicker::start(*window, *tab, *window->passwords.passwordFillOffer.get()));
    EXPECT_FALSE(TabPasswords::of(*tab)->systemPicker);

    // A picker a tab holds ends with a cancel that dismisses it, and with the tab.
    TabPasswords::of(*tab)->systemPicker = std::make_unique<SystemPasswordPicker>();
    // The flag says whether an open picker is dismissed as well: false leaves it running, true
    // finishes it. Either way the object stays with the tab.
    window->passwordFill.cancel(false);
    EXPECT_FALSE(TabPasswords::of(*tab)->systemPicker->finished());
    window->passwordFill.cancel(true);
    EXPECT_TRUE(TabPasswords::of(*tab)->systemPicker->finished());
    // A fresh, unfinished picker, so the disposal meets one still running. Unlike the cancel,
    // disposing the tab also lets go of the object.
    TabPasswords::of(*tab)->systemPicker = std::make_unique<SystemPasswordPicker>();
    tab->dispose();
    EXPECT_FALSE(TabPasswords::of(*tab)->systemPicker);
}
