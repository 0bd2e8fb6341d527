#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/passwords/PasswordOffer.h"
#include "core/passwords/PasswordSuggestionCard.h"

namespace mirl {

class BrowserTab;
class FindBarState;
class OmnibarState;
class PasswordFillState;
class WindowContext;

// What the card and its overlay read and ask of their window: its context, its password offers,
// its address and find bars, which cover the card, and the fill.
struct PasswordSuggestionWindow {
    WindowContext& context;
    PasswordFillState& passwords;
    OmnibarState& omnibar;
    FindBarState& find;
    // A username row was clicked: the fill starts while the offer is still the window's.
    std::function<void(const PasswordFillOffer& offer, const std::string& username)> fill;
    // The tab still shows the origin in the same navigation, selected in the window while it is key.
    std::function<bool(const BrowserTab& tab, const std::string& origin, const Uuid& navigationID)>
        isContextCurrent;
};

// The card of saved usernames under a focused login field: the site with a close button, a row
// per matching username that fills the form after the owner's check, and the hint that filling
// asks for the user's password.
class PasswordSuggestionCard : public Gtk::Box {
public:
    explicit PasswordSuggestionCard(const PasswordSuggestionWindow& state);
    ~PasswordSuggestionCard() override;

    // Shows these rows of the offer, with the keyboard's row; the card sits above its field or below.
    void show(const PasswordFillOffer& offer, const std::vector<std::string>& usernames, int selection,
              bool above);

    const PasswordFillOffer* offer() const { return offer_ ? &*offer_ : nullptr; }
    const std::vector<std::string>& usernames() const { return usernames_; }

    // Fades the card in, sliding out of its field, unless motion is reduced; stops a fading out.
    void appear(bool above);
    // Fades the card out and then hides it; at once with reduced motion. Takes no input meanwhile.
    void disappear();
    // Whether the card is on its way out, or moving at all.
    bool disappearing() const { return motion_ == Motion::disappearing; }
    bool animating() const { return motion_ != Motion::none; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    enum class Motion { none, appearing, disappearing };
    void highlight();
    bool animates() const;
    void animate(Motion motion);
    void stopMotion();
    SuggestionCardLook look() const;

    const PasswordSuggestionWindow& state_;
    std::optional<PasswordFillOffer> offer_;
    std::vector<std::string> usernames_;
    int selection_ = -1;
    std::optional<std::string> hovered_;
    Gtk::Box frame_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label site_;
    Gtk::Button dismiss_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 0};
    std::vector<Gtk::Button*> rowButtons_;
    Motion motion_ = Motion::none;
    double motionStart_ = 0;
    double fadeFrom_ = 1;
    bool above_ = false;
    guint tick_ = 0;
};

// Lays the suggestion card over the page area of a window, right under (or over) the offered
// field of the selected tab, while the window offers a fill for it and nothing else covers it.
// Only the card takes input: the rest of the page area stays the page's.
class PasswordSuggestionOverlay {
public:
    PasswordSuggestionOverlay(PasswordSuggestionWindow state, Gtk::Overlay& area);
    ~PasswordSuggestionOverlay();
    PasswordSuggestionOverlay(const PasswordSuggestionOverlay&) = delete;
    PasswordSuggestionOverlay& operator=(const PasswordSuggestionOverlay&) = delete;

    // The web view's top part under the window's chrome, in points.
    void setTopInset(double inset);
    PasswordSuggestionCard& card() { return card_; }
    // Whether the card shows for the offer; a card fading out no longer does.
    bool showing() const { return showing_; }
    const std::optional<PasswordSuggestionPlacement>& placement() const { return placement_; }

private:
    void follow();
    void render();
    void scheduleRender();
    std::optional<PasswordSuggestionPlacement> place() const;
    void hook(const char* script, const std::string& targetID, const char* name, bool value,
              const char* action = nullptr);
    void setVisibility(bool visible);
    void hideCard();

    PasswordSuggestionWindow state_;
    Gtk::Overlay& area_;
    PasswordSuggestionCard card_;
    std::optional<PasswordFillOffer> offer_;
    std::optional<PasswordSuggestionPlacement> placement_;
    // Where the card was last shown, which it keeps while it fades out.
    std::optional<PasswordSuggestionPlacement> shownPlacement_;
    bool showing_ = false;
    std::optional<std::string> keyboardTarget_;
    double topInset_ = 0;
    std::vector<sigc::connection> connections_;
    sigc::connection tabConnection_;
    sigc::connection pending_;
};

}  // namespace mirl
