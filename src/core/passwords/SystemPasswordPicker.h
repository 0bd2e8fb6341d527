#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/passwords/PasswordOffer.h"

namespace mirl {

class BrowserTab;
class WindowContext;

// The system's own password picker over a login field. Linux desktops have none, so it is never
// supported: no fill offer names a field for it, the card shows no row for it and a start is
// refused; the user gets mirl's own card. A tab finishes its picker when the fill is cancelled
// with the picker dismissed and when the tab goes.
class SystemPasswordPicker {
public:
    static bool isSupported() { return false; }
    // Starts a picker in the tab for the window's current fill offer; false when refused.
    static bool start(WindowContext& window, BrowserTab& tab, const PasswordFillOffer& offer);

    // Ends the picker; later calls do nothing.
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }

private:
    bool finished_ = false;
};

// The kind of field ("username" or "password", as the page sends it) that a fill offer may
// open the system picker for: only with the picker setting on and a picker on the system.
std::optional<std::string> fillOfferSystemField(const std::optional<std::string>& fieldKind,
                                                std::optional<bool> pickerSetting, bool pickerSupported);
// Whether a fill offer is made: it has saved usernames, or else a username or password field
// for the system picker.
bool makesFillOffer(const std::vector<std::string>& usernames, const std::optional<std::string>& systemField);

}  // namespace mirl
