#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/Published.h"
#include "core/base/Uuid.h"
#include "core/omnibar/WonderbarEditingState.h"

namespace mirl {

class Url;

// The address bar of one window: whether it shows, whether what it opens goes to a new tab,
// the text being edited and the page it was opened on.
class OmnibarState {
public:
    sigc::signal<void()> objectWillChange;

    // Changes each time the field should take the keyboard focus again.
    Published<Uuid> focusID{objectWillChange, Uuid::make()};
    Published<bool> visible{objectWillChange, false};
    Published<bool> createsTab{objectWillChange, false};
    WonderbarEditingState editing;
    // The bar opened on typed text rather than on the page's address.
    bool bufferedInput = false;
    // The address of the page the bar was opened on, to recognise unchanged text.
    std::optional<Url> originalURL() const;

    // Opens the bar on `text`, else on `currentURL` as the user reads it (a Google search
    // shows its words, other addresses lose "http://" or "https://").
    void open(bool createsTab, const std::optional<std::string>& text, const std::optional<Url>& currentURL);
    // Closes the bar and forgets what was typed.
    void dismiss();
    void setQuery(const std::string& query) { editing.query.setIfChanged(query); }

private:
    // Held apart, so that the window's header needs no complete address type.
    std::shared_ptr<const Url> originalURL_;
};

}  // namespace mirl
