/*
 * Carries saved passwords between the vault and the login pages of one window. Page messages enter
 * through handleMessage, which vets them and turns them into a save offer, a fill offer or a
 * change to the suggestion card. Choosing a user name leads to fillSavedPassword, which checks
 * with the owner, reads the secret and runs the fill script. The vault, the owner's check and the
 * script answer later, so their callbacks are guarded by this object's lifetime and compare the
 * tab, navigation, origin or fill generation again before acting.
 */
#include "core/windows/WindowPasswordFill.h"

#include <algorithm>
#include <chrono>

#include "core/base/Desktop.h"
#include "core/base/MainQueue.h"
#include "core/passwords/AuthenticationContext.h"
#include "core/passwords/CredentialScripts.h"
#include "core/passwords/LoginChecks.h"
#include "core/passwords/PasswordFillState.h"
#include "core/passwords/PasswordPageMessages.h"
#include "core/passwords/PasswordSuggestionCard.h"
#include "core/passwords/PasswordVault.h"
#include "core/passwords/SystemPasswordPicker.h"
#include "core/passwords/tab/TabPasswords.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/PageScripts.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/NativeWindow.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

// The tab's part of saved passwords, which the window gives each tab it makes.
TabPasswords& passwordsOf(const BrowserTab& tab) { return *TabPasswords::of(tab); }

// Limits both the remembered user name and the owner's approval. The bound is exclusive: an age of
// 299 seconds still counts, 300 does not.
constexpr double rememberedSeconds = 300;
// This text is for a failed owner's check, a missing secret or a script error; the next one is for
// a script that ran but did not answer true.
constexpr const char* fillFailed = "couldn’t fill this password. try again.";
constexpr const char* formChanged = "the login form changed. focus it again to fill.";
// After the owner's check the window has this long to be key again, looked at every 20 ms.
constexpr std::chrono::milliseconds focusPoll{20};
// 50 waits of 20 ms give the window about one second.
constexpr int focusPolls = 50;

double age(const Date& date, const Date& now) {
    return now.secondsSinceReferenceDate - date.secondsSinceReferenceDate;
}

// The user name last entered or filled in this tab, for logins that ask for the password in a
// later step. One stored at second 1000 is returned at 1299 and no longer at 1300, and one of
// another origin is never returned.
std::optional<std::string> pendingUsername(const BrowserTab& tab, const std::string& origin,
                                           const Date& now) {
    const auto& pending = tab.pendingLoginUsername;
    if (!pending || pending->origin != origin || age(pending->date, now) >= rememberedSeconds)
        return std::nullopt;
    return pending->username;
}

// The approval is kept per tab and covers one origin and one user name, so a second account on the
// same site needs its own check. It is written after a successful fill, not when the owner's check
// passes.
bool isFillApproved(const BrowserTab& tab, const std::string& origin, const std::string& username,
                    const Date& now) {
    const TabPasswords* tabPasswords = TabPasswords::of(tab);
    if (!tabPasswords) return false;
    const auto& approved = tabPasswords->approvedFill;
    return approved && approved->origin == origin && approved->username == username &&
           age(approved->date, now) < rememberedSeconds;
}

// The follow-up message is for the window's current offer: same tab, navigation, origin and
// target.
bool matchesOffer(const std::optional<PasswordFillOffer>& offer, const BrowserTab& tab,
                  const std::string& origin, const JsonValue& body) {
    if (!offer || offer->tabID != tab.id || offer->navigationID != tab.currentNavigation.id ||
        offer->origin != origin)
        return false;
    const std::string* target = stringMember(body, "targetID");
    // A message without a target matches only an offer without one; a missing target does not
    // stand for any field.
    return target ? offer->targetID == *target : !offer->targetID;
}

}  // namespace

// The gate that an offer and a fill pass when they start and again after each wait. The navigation
// id is compared as well as the origin, so an answer meant for an earlier page of the same site is
// dropped.
bool WindowPasswordFill::isContextCurrent(const BrowserTab& tab, const std::string& origin,
                                          const Uuid& navigationID) const {
    const auto& page = tab.existingWebView();
    if (!page || tab.isDisposed.get() || tab.page.get() != BrowserPage::web) return false;
    if (window_.profileRecord(tab.profileID).privateMode || window_.selectedProfileID.get() != tab.profileID)
        return false;
    if (window_.selectedTab().get() != &tab || tab.currentNavigation.id != navigationID) return false;
    // The origin is worked out from the page's present address and compared with the one the
    // caller remembers.
    return page->hasOnlySecureContent() && normalizedLoginOrigin(page->address()) == origin;
}

void WindowPasswordFill::handleMessage(BrowserTab& tab, const JsonValue& body,
                                       const ScriptMessageSender& sender) {
    const auto& page = tab.existingWebView();
    if (!page) return;
    // These facts come from the window, the web view and the sender, not from the message body.
    // acceptedPasswordMessageOrigin weighs them together, and the origin it returns is the one all
    // cases below use; no origin means the message is dropped.
    PasswordMessageContext context;
    context.mainFrame = sender.mainFrame;
    context.hasWindow = window_.contains(tab);
    context.onlySecureContent = page->hasOnlySecureContent();
    context.privateProfile = window_.profileRecord(tab.profileID).privateMode;
    context.windowShowsProfile = window_.selectedProfileID.get() == tab.profileID;
    context.selectedTab = window_.selectedTab().get() == &tab;
    context.pageAddress = page->address();
    context.frameOrigin = sender.origin;
    auto accepted = acceptedPasswordMessageOrigin(body, context);
    if (!accepted) return;
    const std::string origin = *accepted;
    const Date now = window_.application.environment().clock.now();
    PasswordVault* vault = window_.application.passwordVault();
    const BrowserPreferences& preferences = window_.application.preferences();

    switch (passwordMessageKind(body)) {
        case PasswordMessageKind::rememberUsername:
            // Kept on the tab, with its origin and time, so that it is still there when the
            // password step is a page of its own.
            if (auto username = rememberedUsername(body)) tab.pendingLoginUsername = {origin, *username, now};
            return;
        case PasswordMessageKind::loginAttempt: {
            // Stays empty when the profile has no settings for this origin, which lets
            // capturedLogin tell a site without a choice from one with a yes or a no.
            std::optional<bool> siteChoice;
            if (const auto& sites = window_.profileRecord(tab.profileID).siteSettings)
                if (auto site = sites->find(origin); site != sites->end())
                    siteChoice = site->second.savePasswords;
            auto login =
                capturedLogin(body, preferences.savePasswords, siteChoice, pendingUsername(tab, origin, now));
            if (!login || !vault) return;
            const Uuid profileID = tab.profileID;
            // A login the vault holds with the same password is saved already.
            vault->secret(profileID, origin, login->username,
                          lifetime_.guard([profileID, origin, login = *login](
                                              WindowPasswordFill& self, VaultAnswer<PasswordSecret> saved) {
                              // A different password or no entry at all goes on to the offer: with
                              // "a" in the vault, submitting "a" ends here and submitting "b"
                              // offers to save.
                              if (saved.value && saved.value->password == login.password) return;
                              PasswordOffer offer;
                              offer.profileID = profileID;
                              offer.origin = origin;
                              offer.username = login.username;
                              offer.password = login.password;
                              // The window has one save offer, so a later login replaces an offer
                              // still showing.
                              self.offers_.passwordOffer = offer;
                          }));
            return;
        }
        case PasswordMessageKind::offerFill: {
            auto request = fillOfferRequest(body, preferences.effectiveAutofillPasswords());
            // Taken before the vault is asked, so that the answer can be matched with the page
            // that asked.
            const Uuid navigation = tab.currentNavigation.id;
            // While an owner's check is running no new offer is made, so focus changes around the
            // dialog do not bring up another card.
            if (!request || !vault || !isContextCurrent(tab, origin, navigation) ||
                offers_.passwordAuthentication)
                return;
            vault->usernames(
                origin, tab.profileID,
                lifetime_.guard([handle = tab.weakHandle(), request = *request, origin, navigation](
                                    WindowPasswordFill& self, std::vector<std::string> usernames) {
                    auto tab = handle.lock();
                    // The vault answers later: the tab may have closed, navigated or lost the
                    // selection, or a check may have begun, so the conditions are tested again.
                    if (!tab || !self.isContextCurrent(*tab, origin, navigation) ||
                        self.offers_.passwordAuthentication)
                        return;
                    const Date now = self.window_.application.environment().clock.now();
                    auto pending = pendingUsername(*tab, origin, now);
                    const bool pendingSaved =
                        pending && std::find(usernames.begin(), usernames.end(), *pending) != usernames.end();
                    // A password field without a user name belongs to the account entered a step
                    // earlier. With ann and bob saved and bob pending, the list shrinks to bob.
                    if (request.passwordOnly && pendingSaved) {
                        usernames = {*pending};
                        // The password step of a login just filled fills by itself, once a target.
                        if (isFillApproved(*tab, origin, *pending, now)) {
                            std::string key = navigation.toString() + request.targetID;
                            auto& automaticTarget = passwordsOf(*tab).automaticTarget;
                            // The key joins navigation and field, so each field is filled by
                            // itself at most once in a row; focusing it again shows the offer
                            // instead. It is stored before the fill starts, so a failed fill does
                            // not repeat on the next focus.
                            if (automaticTarget != key) {
                                automaticTarget = key;
                                self.fillSavedPassword(*tab, *pending, origin, navigation, request.targetID);
                                return;
                            }
                        }
                    }
                    const auto systemField = fillOfferSystemField(
                        request.fieldKind, self.window_.application.preferences().systemPasswordPicker,
                        SystemPasswordPicker::isSupported());
                    if (!makesFillOffer(usernames, systemField)) return;
                    auto& suggestions = passwordsOf(*tab).suggestions;
                    // The card's state is set before the offer is published, so whatever reacts to
                    // the offer finds the anchor, query and selection of this field. A selection
                    // of -1 means no row.
                    suggestions.anchor = request.anchor;
                    suggestions.query = request.query;
                    suggestions.selection = -1;
                    PasswordFillOffer offer;
                    offer.tabID = tab->id;
                    offer.navigationID = navigation;
                    offer.origin = origin;
                    offer.usernames = std::move(usernames);
                    offer.targetID = request.targetID;
                    offer.anchor = request.anchor;
                    offer.systemField = systemField;
                    self.offers_.passwordFillOffer = offer;
                }));
            return;
        }
        case PasswordMessageKind::positionFill: {
            if (!matchesOffer(offers_.passwordFillOffer.get(), tab, origin, body)) return;
            auto& suggestions = passwordsOf(tab).suggestions;
            auto anchor = PasswordFieldAnchor::fromMessage(body.find("anchor"));
            // Assigned only on a real change, so a message that repeats the same position does not
            // write the observed value again.
            if (anchor != suggestions.anchor.get()) suggestions.anchor = anchor;
            const std::string* query = stringMember(body, "query");
            std::string text = query ? *query : std::string();
            if (text != suggestions.query.get()) {
                suggestions.query = text;
                // The selection is an index into the names that match the query. Once the query
                // changes the same index can mean another name, so it starts over.
                suggestions.selection = -1;
            }
            return;
        }
        case PasswordMessageKind::dismissFill:
            if (matchesOffer(offers_.passwordFillOffer.get(), tab, origin, body))
                offers_.passwordFillOffer = std::nullopt;
            return;
        case PasswordMessageKind::keyFill: {
            // The suggestion card's keys, forwarded by the page while the card shows.
            const auto& current = offers_.passwordFillOffer.get();
            const std::string* key = stringMember(body, "key");
            if (!matchesOffer(current, tab, origin, body) || !key) return;
            // A copy, because the actions below can clear or replace the offer that current refers
            // to.
            const PasswordFillOffer offer = *current;
            auto& suggestions = passwordsOf(tab).suggestions;
            // The key is answered against the filtered names, the same list the selection index
            // counts in.
            const auto users = matchingUsernames(offer.usernames, suggestions.query.get());
            const auto answer =
                suggestionKey(*key, users, offer.systemField.has_value(), suggestions.selection.get());
            if (answer.selection != suggestions.selection.get()) suggestions.selection = answer.selection;
            switch (answer.action) {
                case SuggestionKeyAnswer::Action::dismiss:
                    offers_.passwordFillOffer = std::nullopt;
                    break;
                case SuggestionKeyAnswer::Action::fill:
                    // A fill answer has to carry a user name; it is read here without a check.
                    fillSavedPassword(tab, *answer.username, origin, tab.currentNavigation.id,
                                      offer.targetID);
                    break;
                case SuggestionKeyAnswer::Action::openPicker:
                    SystemPasswordPicker::start(window_, tab, offer);
                    break;
                case SuggestionKeyAnswer::Action::none:
                    break;
            }
            // Read after the switch, so the page hears the outcome of the key. After a dismissal
            // this is false even if the selection is still 0 or more, because the offer is gone.
            const bool selected =
                suggestions.selection.get() >= 0 && offers_.passwordFillOffer.get().has_value();
            const std::string* target = stringMember(body, "targetID");
            page->callAsyncScript(
                suggestionSelectionHook,
                JsonValue::object({{"targetID", target ? *target : std::string()}, {"selected", selected}}),
                ScriptWorld::credentials, nullptr);
            return;
        }
    }
}

void WindowPasswordFill::fillFromSuggestionCard(const PasswordFillOffer& offer, const std::string& username) {
    auto tab = window_.selectedTab();
    const auto& current = offers_.passwordFillOffer.get();
    // The clicked card may show an offer that has since been replaced. Comparing ids drops such a
    // click, even if the new offer is for the same site.
    if (!tab || tab->id != offer.tabID || !current || current->id != offer.id) return;
    fillSavedPassword(*tab, username, offer.origin, offer.navigationID, offer.targetID);
}

// Runs in stages: check the window and page, begin an authentication, then either fill at once on
// a recent approval or ask the owner and wait for the focus to return. The local functions below
// are shared by both routes, and those that take the object as a parameter can run inside guarded
// callbacks.
void WindowPasswordFill::fillSavedPassword(BrowserTab& tab, const std::string& username,
                                           const std::string& origin, const Uuid& navigationID,
                                           const std::optional<std::string>& targetID) {
    const auto& environment = window_.application.environment();
    PasswordVault* vault = window_.application.passwordVault();
    // Without a target there is no field to bind the fill to, so a missing or malformed one ends
    // it before the owner is asked.
    if (!vault || !environment.desktop.applicationActive || !targetID || !isPasswordTargetID(*targetID))
        return;
    if (!isContextCurrent(tab, origin, navigationID)) return;
    if (!window_.nativeWindow() || !window_.nativeWindow()->isKeyWindow()) return;
    // The generation identifies this fill and the context its owner's check. As long as
    // passwordAuthentication is set, handleMessage makes no fill offers, so the check has to be
    // closed through endAuthentication when it finishes.
    auto begun = offers_.beginAuthentication();
    if (!begun) return;
    const Uuid generation = begun->first;
    const std::shared_ptr<AuthenticationContext> context = begun->second;
    const std::string target = *targetID;
    auto handle = tab.weakHandle();
    // Current: the same fill, and the tab still shows the origin in the same navigation.
    auto current = [handle, origin, navigationID, generation](WindowPasswordFill& self) {
        // The handle is weak, so a closed tab makes the fill stale instead of being kept alive by
        // it. A changed generation means this fill has been superseded.
        auto tab = handle.lock();
        return tab && self.offers_.passwordFillGeneration == generation &&
               self.isContextCurrent(*tab, origin, navigationID);
    };
    auto endAuthentication = [context](WindowPasswordFill& self) {
        // The context is this fill's own and is always invalidated. The shared slot is cleared
        // only if it still holds that context, so a late ending cannot remove the check of a newer
        // fill.
        context->invalidate();
        if (self.offers_.passwordAuthentication == context) self.offers_.passwordAuthentication.reset();
    };
    auto fail = [current](WindowPasswordFill& self) {
        // An error is shown only while the fill is current; otherwise it would appear over a page
        // it has nothing to do with.
        if (current(self)) self.window_.error = std::string(fillFailed);
    };
    // Captures this directly, so it may run only where the object is known to exist: straight from
    // this method, or after the weak pointer in the wait below was resolved. The vault pointer
    // must also stay valid until then.
    auto fill = [this, vault, handle, username, origin, target, current, fail]() {
        // The owner's dialog may have come between, so page, application and key window are tested
        // again before the secret is requested.
        if (!current(*this) || !window_.application.environment().desktop.applicationActive ||
            !window_.nativeWindow() || !window_.nativeWindow()->isKeyWindow())
            return;
        auto tab = handle.lock();
        vault->secret(tab->profileID, origin, username,
                      lifetime_.guard([handle, username, origin, target, current, fail](
                                          WindowPasswordFill& self, VaultAnswer<PasswordSecret> secret) {
                          if (!secret.value) return fail(self);
                          auto script = credentialsFillScript();
                          auto tab = handle.lock();
                          // Checked once more after the vault's answer, so a password that arrives
                          // late is not handed to a different page.
                          if (!script || !current(self) || !tab) return;
                          JsonValue arguments = JsonValue::object({{"origin", origin},
                                                                   {"username", username},
                                                                   {"password", secret.value->password},
                                                                   {"allowPasswordOnly", true},
                                                                   {"targetID", target}});
                          // The secret lives only in this call's arguments.
                          tab->existingWebView()->callAsyncScript(
                              *script, arguments, ScriptWorld::credentials,
                              self.lifetime_.guard([handle, username, origin, current, fail](
                                                       WindowPasswordFill& self, const ScriptResult& result) {
                                  if (!current(self)) return;
                                  if (result.error) return fail(self);
                                  auto tab = handle.lock();
                                  // Anything but a boolean true counts as the script not having
                                  // found its form, so no approval is recorded and the user is
                                  // asked to focus the field again.
                                  if (!result.value || !result.value->isBool() || !result.value->asBool()) {
                                      self.window_.error = std::string(formChanged);
                                      return;
                                  }
                                  const Date now = self.window_.application.environment().clock.now();
                                  // A success feeds the next step: offerFill finds the user name
                                  // pending and the fill approved, and can fill a separate
                                  // password page by itself. The time is renewed with each fill:
                                  // approved at second 1000 and filled again at 1200, the approval
                                  // lasts until 1500.
                                  tab->pendingLoginUsername = {origin, username, now};
                                  passwordsOf(*tab).approvedFill = {origin, username, now};
                              }));
                      }));
    };

    // No dialog is needed within the approval time, so the context is closed unused.
    // endAuthentication leaves passwordFillGeneration alone, so the fill still counts as current.
    if (isFillApproved(tab, origin, username, environment.clock.now())) {
        endAuthentication(*this);
        return fill();
    }
    environment.owner.evaluate(
        OwnerAuthentication::Purpose::fillPassword, "fill your saved password", context,
        lifetime_.guard([context, generation, current, endAuthentication, fail, fill](
                            WindowPasswordFill& self, OwnerAuthentication::Result result) {
            // Worked out before endAuthentication, which clears the slot compared here. Only a
            // failed check of the present fill shows an error; other unsuccessful outcomes end
            // quietly.
            const bool ours = self.offers_.passwordFillGeneration == generation &&
                              self.offers_.passwordAuthentication == context;
            if (result.outcome != OwnerAuthentication::Outcome::success || !ours) {
                endAuthentication(self);
                if (result.outcome == OwnerAuthentication::Outcome::failed && ours) fail(self);
                return;
            }
            // The owner's dialog had the focus: the window has a moment to be key again.
            auto wait = std::make_shared<std::function<void(int)>>();
            *wait = [weak = self.lifetime_.weak(), wait, context, generation, endAuthentication,
                     fill](int polls) {
                // The step captures the pointer that holds it, which keeps it alive between the
                // delayed posts. At the end it is cleared from a posted task, because clearing it
                // in place would destroy the captures of the function still running.
                WindowPasswordFill* window = Lifetime<WindowPasswordFill>::get(weak);
                if (!window) return;
                const bool ours = window->offers_.passwordFillGeneration == generation &&
                                  window->offers_.passwordAuthentication == context;
                const bool key = window->window_.application.environment().desktop.applicationActive &&
                                 window->window_.nativeWindow() &&
                                 window->window_.nativeWindow()->isKeyWindow();
                // Starting from 0, the looks numbered 0 to 49 schedule another and number 50 gives
                // up, after at least 1000 ms. A superseded fill stops at its next look.
                if (ours && !key && polls < focusPolls) {
                    window->window_.application.environment().mainQueue.postAfter(
                        focusPoll, [wait, polls] { (*wait)(polls + 1); });
                    return;
                }
                // The check is closed before filling and on giving up alike, so new fill offers
                // become possible again in both cases. If the window did not become key in time,
                // nothing is filled and no error is shown.
                endAuthentication(*window);
                if (ours && key) fill();
                // The chain ends here; nothing else holds the step.
                window->window_.application.environment().mainQueue.post([wait] { *wait = nullptr; });
            };
            (*wait)(0);
        }));
}

// The picker belongs to the tab, so it is looked up through the selected tab. The fill itself is
// cancelled even when there is no tab or no picker.
void WindowPasswordFill::cancel(bool dismissPicker) {
    if (auto tab = window_.selectedTab(); dismissPicker && tab)
        if (auto* tabPasswords = TabPasswords::of(*tab); tabPasswords && tabPasswords->systemPicker)
            tabPasswords->systemPicker->finish();
    offers_.cancelFill();
}

void WindowPasswordFill::neverSavePasswords(const PasswordOffer& offer) {
    const auto& current = offers_.passwordOffer.get();
    if (!current || current->id != offer.id || offer.profileID != window_.selectedProfileID.get()) return;
    // The profile's existence is tested first, since the offer holds just an id and the record is
    // read right after.
    if (!window_.application.profile(offer.profileID) || window_.profileRecord(offer.profileID).privateMode)
        return;
    const BrowserPreferences preferences = window_.application.preferences();
    // The stored false is the choice that loginAttempt later reads for this origin and passes to
    // capturedLogin.
    window_.updateProfile(
        offer.profileID, [&](Profile& p) { siteRecord(p, offer.origin, preferences).savePasswords = false; });
    // Other windows may show an offer for the same login site. Offers of another profile or origin
    // stay, because the choice was made for this pair alone.
    for (auto* offers : hooks_.everyWindowsOffers()) {
        const auto& shown = offers->passwordOffer.get();
        if (shown && shown->profileID == offer.profileID && shown->origin == offer.origin)
            offers->passwordOffer = std::nullopt;
    }
}

void WindowPasswordFill::reinstallUserScripts() {
    offers_.passwordOffer = std::nullopt;
    cancel(true);
    for (const auto& [profileID, runtime] : window_.application.runtimes())
        for (const auto& [id, tab] : runtime->tabs()) {
            // A tab without a page gets the scripts when its page is made.
            PageScripts* page = tab->existingWebView().get();
            if (!tab->store() || !page) continue;
            // Removal comes first so that no script is installed twice. It takes the extensions'
            // scripts away too, which is why they are added again after the tab's own.
            page->removeAllUserScripts();
            tab->installUserScripts(*page);
            page->addExtensionUserScripts();
        }
    window_.scheduleSave();
}

}  // namespace mirl
