/*
 * Presents a site's link policy in a titled pop-up while the value stays with the caller. A choice
 * goes out through `write`, and the pop-up is then filled again from `read`, so it shows what the
 * caller holds.
 */
#include "gui/search/ExternalAppLinkSitePicker.h"

#include "core/search/ExternalAppLinkSettings.h"

namespace mirl {

namespace {

std::vector<ExternalAppLinkSitePicker::Choice> siteChoices() {
    std::vector<ExternalAppLinkSitePicker::Choice> choices;
    for (const auto& choice : externalAppLinkSiteChoices()) choices.push_back({choice.value, choice.label});
    return choices;
}

// The first choice doubles as the fallback, so the list of choices must not be empty.
const char* siteChoiceLabel(const ExternalAppLinkSitePicker::Selection& value) {
    for (const auto& choice : externalAppLinkSiteChoices())
        if (choice.value == value) return choice.label;
    // A stored `inherit` follows the applications' choices like no choice.
    return externalAppLinkSiteChoices().front().label;
}

}  // namespace

// The base class is built before `read_`, so the initial value comes from the parameter, which is
// moved from only afterwards.
ExternalAppLinkSitePicker::ExternalAppLinkSitePicker(std::function<Selection()> read,
                                                     std::function<void(Selection)> write)
    : SelectedValuePicker(externalAppLinkSiteTitle, siteChoices(), read ? read() : Selection{},
                          siteChoiceLabel(read ? read() : Selection{}),
                          [this, write](const Selection& value) {
                              if (write) write(value);
                              refresh();
                          }),
      read_(std::move(read)) {
    set_size_request(-1, 26);
    set_tooltip_text(externalAppLinkSiteHelp);
}

void ExternalAppLinkSitePicker::refresh() {
    const Selection value = read_ ? read_() : Selection{};
    setSelection(value, siteChoiceLabel(value));
}

}  // namespace mirl
