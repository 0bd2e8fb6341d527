/*
 * Refuses every start of a system picker and works out, from plain values, which field a fill
 * offer names for one and whether an offer is made.
 */
#include "core/passwords/SystemPasswordPicker.h"

namespace mirl {

bool SystemPasswordPicker::start(WindowContext&, BrowserTab&, const PasswordFillOffer&) {
    // Nothing here can show one.
    return false;
}

std::optional<std::string> fillOfferSystemField(const std::optional<std::string>& fieldKind,
                                                std::optional<bool> pickerSetting, bool pickerSupported) {
    // A setting that was never set counts as off.
    if (!pickerSetting.value_or(false) || !pickerSupported) return std::nullopt;
    return fieldKind;
}

bool makesFillOffer(const std::vector<std::string>& usernames,
                    const std::optional<std::string>& systemField) {
    return !usernames.empty() || systemField == "username" || systemField == "password";
}

}  // namespace mirl
