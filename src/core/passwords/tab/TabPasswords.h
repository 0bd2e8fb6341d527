#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/base/Date.h"
#include "core/passwords/PasswordSuggestionState.h"
#include "core/passwords/SystemPasswordPicker.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

// A tab's part of saved passwords: the login script its pages run, where the page's offered
// login field is, the last login filled and the system's picker while one runs. The window's
// password area (capture and fill) keeps its state here, one per tab.
class TabPasswords final : public TabHelper {
public:
    explicit TabPasswords(BrowserTab& tab) : tab_(tab) {}
    // Answers the tab's one, attaching it when there is none yet.
    static TabPasswords& attach(BrowserTab& tab);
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
    void addPageScripts(WebPage& page) override;
    // The picker ends with the tab.
    void tabDisposed() override;

private:
    BrowserTab& tab_;
};

}  // namespace mirl
