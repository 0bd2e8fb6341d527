#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/Date.h"
#include "core/passwords/PasswordSuggestionState.h"
#include "core/passwords/SystemPasswordPicker.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

class JsonValue;
struct ScriptMessageSender;

// What a tab's saved passwords ask of the window that owns the tab, beside what the tab asks
// of it (`TabHost`); the window state's host is both, and gives it to the helper it makes.
class TabPasswordsHost {
public:
    virtual ~TabPasswordsHost() = default;

    // A message of the tab's password script, for the window to check and act on.
    virtual void passwordMessage(BrowserTab&, const JsonValue&, const ScriptMessageSender&) {}
    // Cancels the window's password fill, and dismisses its picker, when the tab is the
    // selected one or the fill is offered in it.
    virtual void cancelPasswordFill(const BrowserTab&) {}
};

// A tab's part of saved passwords: the login script its pages run, where the page's offered
// login field is, the last login filled and the system's picker while one runs. The window's
// password area (capture and fill) keeps its state here, one per tab.
class TabPasswords final : public TabHelper {
public:
    TabPasswords(BrowserTab& tab, TabPasswordsHost& host) : tab_(tab), host_(host) {}
    // Adds one to the tab's features; answers the tab's one when it has one already.
    static TabPasswords& attach(BrowserTab& tab, TabPasswordsHost& host);
    // None before the window attached one.
    static TabPasswords* of(const BrowserTab& tab);

    // The last login filled: for 300 seconds the same login fills again without the owner's
    // check. It never holds the password.
    struct ApprovedFill {
        std::string origin;
        std::string username;
        Date date;
    };
    std::optional<ApprovedFill> approvedFill;
    // The navigation and target of the last password step filled by itself.
    std::optional<std::string> automaticTarget;
    // Where the page's offered login field is and what is typed in it.
    PasswordSuggestionState suggestions;
    // The system's password picker over the offered field, while one runs.
    std::unique_ptr<SystemPasswordPicker> systemPicker;

    // The login script comes after the tab's others, in its own world and the top document
    // only, for a profile that saves or suggests passwords and is not private.
    void addPageScripts(PageScripts& page) override;
    // The window's fill ends with the page it was offered on: a load, another navigation, the
    // tab's end.
    void loadStarted(const Url& target) override;
    void pageChanged() override;
    // The password script's messages go to the window.
    void pageMessage(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender) override;
    // The picker ends with the tab, and so does the window's fill.
    void tabDisposed() override;

private:
    // The window's side; none once the window has let the tab go.
    TabPasswordsHost* host() const;
    void cancelFill();

    BrowserTab& tab_;
    TabPasswordsHost& host_;
};

}  // namespace mirl
