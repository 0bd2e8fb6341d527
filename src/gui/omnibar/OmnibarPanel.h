#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/omnibar/OmnibarMotion.h"
#include "core/omnibar/OmnibarPresentation.h"
#include "core/omnibar/window/OmnibarController.h"
#include "core/omnibar/window/OmnibarModelWatch.h"
#include "gui/omnibar/OmnibarTextField.h"
#include "gui/ui/HoverTracking.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserWindowState;
class SuggestionEngine;
class TarnveldIcon;
class UserDefaults;

// The address-bar card of a window: the header with the leading icon, the field and the close
// control; the rows (or one status line) under a divider; the footer with the profile and
// the key hints. It reads the window's suggestion engine and state and commits through the
// window's omnibar controller. The host places it (OmnibarOverlay) and gives it its sizes.
class OmnibarPanel : public Gtk::Box {
public:
    OmnibarPanel(BrowserWindowState& window, UserDefaults* defaults = nullptr);
    ~OmnibarPanel() override;

    // The widths and list height the host allows.
    void setSizes(double width, double suggestionHeight);
    // The bar opened (or reopened with a new focus id): take the focus and start the engine.
    void appear();
    // The bar closed: stop the engine's work for this window.
    void disappear();

    OmnibarTextField& field() { return field_; }
    OmnibarController& controller() { return *controller_; }
    // The row views, in order, for tests.
    const std::vector<Gtk::Widget*>& rowViews() const { return rowViews_; }
    // The row the pointer lights, if any.
    const std::optional<std::string>& hoveredRow() const { return hoveredID_; }
    bool updatePending() const { return update_.pending(); }
    const OmnibarKeys& heldModifiers() const { return heldModifiers_; }
    // The card's height once its list has settled, and the motion towards it.
    double panelHeight() const { return layout_.panelHeight; }
    const OmnibarListMotion& listMotion() const { return listMotion_; }
    // The list under the divider, as drawn now.
    Gtk::Widget& listView() { return listFrame_; }
    Gtk::Widget& closeControl() { return close_; }
    Gtk::Widget& closeGlyph() { return *closeGlyph_; }
    // The close control's cross-fade: 0 shows "escape", 1 its glyph.
    double closeHover() const;
    // Monotonic seconds on the application's clock, which the animations run on.
    double now() const;

private:
    // A row view, the parts that show its row, and whether the hover tracker finds the pointer
    // over it.
    struct RowView {
        std::string id;
        std::unique_ptr<Gtk::Button> button;
        std::unique_ptr<HoverTracking> hover;
        bool pointerOver = false;
        Gtk::Box* content = nullptr;
        Gtk::Widget* icon = nullptr;
        Gtk::Label* title = nullptr;
        Gtk::Label* hint = nullptr;
        Gtk::Widget* insecure = nullptr;
        TarnveldIcon* glyph = nullptr;
        // What the row's accessible label says now.
        std::string accessibleLabel;
    };

    void scheduleRefresh();
    void refresh();
    void rebuildRows(const std::vector<Suggestion>& rows, const std::optional<std::string>& status);
    // Appends an empty row view; rebuildRows fills it.
    void addRowView();
    void hideLastRowView();
    // Lights the selected, hovered or first row on the rows as they stand.
    void restyleRows();
    // The hovered row follows the pointer, once it moved since the last key, over rows that take it.
    void followPointer();
    void updateHeaderIcon();
    void applyColors(const OmnibarCardColors& colors);
    void updateFooter();
    void setHeldModifiers(const OmnibarKeys& keys);
    void followHeldModifiers();
    bool reduceMotion() const;
    // Draws the moving parts where the clock stands, and frames until they rest.
    void applyMotion();
    void animate();
    void activateRow(const Suggestion& row, const OmnibarKeys& keys);
    std::string hintFor(const Suggestion& row) const;
    bool paletteText() const;

    BrowserWindowState& window_;
    SuggestionEngine& engine_;
    UserDefaults* defaults_;
    std::unique_ptr<OmnibarController> controller_;
    // While the bar shows, runs the engine again when the tabs, bookmarks or profiles change.
    std::unique_ptr<OmnibarModelWatch> modelWatch_;

    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box leadingIcon_{Gtk::Orientation::HORIZONTAL};
    OmnibarTextField field_;
    Gtk::Button close_;
    Gtk::Label closeText_{"escape"};
    Gtk::Widget* closeGlyph_ = nullptr;
    Gtk::Separator divider_;
    Gtk::Overlay listFrame_;
    Gtk::ScrolledWindow listClip_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Box bottomFade_;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 5};
    std::string footerKey_;

    std::vector<Gtk::Widget*> rowViews_;
    std::vector<RowView> ownedRows_;
    // Row views hidden below the shown ones when the list got shorter, the nearest last: a
    // keystroke's list shrinks while its history is matched and grows back when it is.
    std::vector<RowView> spareRows_;
    std::vector<Suggestion> shownRows_;
    std::optional<std::string> shownStatus_;
    std::string shownQuery_;
    std::string rowsSignature_;
    std::optional<std::string> hoveredID_;
    bool pointerMovedSinceTyping_ = false;
    // Where the pointer lies on the card as its last motion said, and where it lay at the last key.
    std::optional<std::pair<double, double>> pointerAt_;
    std::optional<std::pair<double, double>> typedWithPointerAt_;
    std::optional<std::string> presented_;
    OmnibarKeys heldModifiers_;
    double width_ = 520;
    double suggestionHeight_ = 228;
    OmnibarPanelLayout layout_;
    OmnibarListMotion listMotion_;
    AnimatedValue closeHover_;
    std::unique_ptr<HoverTracking> closeTracking_;
    // A new opening starts at its layout instead of moving from the last one.
    bool jumpToLayout_ = true;
    guint tick_ = 0;
    // Read on the next turn, once per burst of changes.
    ViewUpdate update_{[this] {
        if (windowLive()) refresh();
    }};
    bool visible_ = false;
    std::optional<std::string> headerIconKey_;
    // The profile's colours: the card's ground and tint, and the rows' highlights.
    Glib::RefPtr<Gtk::CssProvider> cardStyle_ = Gtk::CssProvider::create();
    Glib::RefPtr<Gtk::CssProvider> rowStyle_ = Gtk::CssProvider::create();
    std::string cardCss_;
    std::string rowCss_;
    std::vector<sigc::connection> connections_;
    Lifetime<OmnibarPanel> lifetime_{this};
    // The window state can go before this view does (a closed window's widgets are freed
    // later), while application-wide signals still reach the view.
    std::weak_ptr<BrowserWindowState*> windowAlive_;
    bool windowLive() const {
        auto held = windowAlive_.lock();
        return held && *held;
    }
};

}  // namespace mirl
