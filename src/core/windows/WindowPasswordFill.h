#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class JsonValue;
class PasswordFillState;
class WindowContext;
struct PasswordFillOffer;
struct PasswordOffer;
struct ScriptMessageSender;

// The window's side of the page's password script: which messages it hears, the save offer of
// a submitted login, the fill offer of a focused login field, and the owner-checked fill.
// Composed by the window, of which it reads the context and keeps the offers in its
// PasswordFillState. Main thread only.
class WindowPasswordFill {
public:
    // What the fill asks of the window's tab operations and of the other windows.
    struct Hooks {
        // The offers of every window of the application, this one included.
        std::function<std::vector<PasswordFillState*>()> everyWindowsOffers;
    };

    WindowPasswordFill(WindowContext& window, PasswordFillState& offers, Hooks hooks)
        : window_(window), offers_(offers), hooks_(std::move(hooks)) {}
    WindowPasswordFill(const WindowPasswordFill&) = delete;
    WindowPasswordFill& operator=(const WindowPasswordFill&) = delete;

    WindowContext& window() const { return window_; }
    PasswordFillState& offers() const { return offers_; }

    // A message of a tab's password script: a submitted login becomes a save offer, a focused
    // login field a fill offer, and the offered field's moves and dismissal follow it.
    void handleMessage(BrowserTab& tab, const JsonValue& body, const ScriptMessageSender& sender);
    // Fills the saved login into the page's login form bound to `targetID`, after the owner's
    // check (none for the same login within 300 seconds); nothing unless the tab still shows
    // the origin in the same navigation, selected in this window while it is key.
    void fillSavedPassword(BrowserTab& tab, const std::string& username, const std::string& origin,
                           const Uuid& navigationID, const std::optional<std::string>& targetID);
    bool isContextCurrent(const BrowserTab& tab, const std::string& origin, const Uuid& navigationID) const;
    // A username row of the suggestion card showing `offer` was clicked: the fill starts while
    // the offer is still the window's, for its tab selected here.
    void fillFromSuggestionCard(const PasswordFillOffer& offer, const std::string& username);
    // Ends the fill offer and any owner's check; with `dismissPicker` the selected tab's system
    // picker closes too.
    void cancel(bool dismissPicker);
    // Passwords are never offered again for the offer's site (the offer must be the window's
    // current one, in a regular selected profile); every window drops its offer for the site.
    void neverSavePasswords(const PasswordOffer& offer);
    // After a password setting changed: the window's save offer and password fill end, and every
    // live tab with a page, of every profile, gets its page scripts afresh, so that pages loaded
    // from now on follow the new settings.
    void reinstallUserScripts();

private:
    WindowContext& window_;
    PasswordFillState& offers_;
    Hooks hooks_;
    Lifetime<WindowPasswordFill> lifetime_{this};
};

}  // namespace mirl
