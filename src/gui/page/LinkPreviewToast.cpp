/*
 * Keeps a capsule over a page in step with the link under the pointer. Changes of the hovered
 * link, element fullscreen, the address bar or the preferences all lead to refresh(), which
 * decides whether the capsule shows, fills its text and starts the fade. While it shows, a key
 * controller on the window and the pointer's events keep held_ current, and showText() rebuilds
 * the text from the link and held_. The pointer's place feeds avoidance_, whose side
 * size_allocate_vfunc() turns into a position.
 */
#include "gui/page/LinkPreviewToast.h"

#include <gdkmm/seat.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/window.h>

#include "core/omnibar/OmnibarState.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/ui/KeyWindow.h"
#include "gui/ui/KitStyles.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

namespace {

ModifierKeys keysOf(Gdk::ModifierType state) {
    auto has = [state](Gdk::ModifierType mask) { return (state & mask) == mask; };
    return ModifierKeys{has(Gdk::ModifierType::CONTROL_MASK), has(Gdk::ModifierType::ALT_MASK),
                        has(Gdk::ModifierType::SHIFT_MASK), has(Gdk::ModifierType::SUPER_MASK)};
}

// The event's state is from before the key: a modifier key changes it by its own bit.
Gdk::ModifierType stateAfter(Gdk::ModifierType state, guint key, bool pressed) {
    // Pressing the left Ctrl arrives with a state that lacks CONTROL_MASK, so the bit is added
    // here; its release arrives with the bit still set, so it is taken off. Meta counts as Alt,
    // and a key that is no modifier leaves the state as it came.
    Gdk::ModifierType bit{};
    switch (key) {
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: bit = Gdk::ModifierType::CONTROL_MASK; break;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: bit = Gdk::ModifierType::SHIFT_MASK; break;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: case GDK_KEY_Meta_L: case GDK_KEY_Meta_R:
        bit = Gdk::ModifierType::ALT_MASK;
        break;
    case GDK_KEY_Super_L: case GDK_KEY_Super_R: bit = Gdk::ModifierType::SUPER_MASK; break;
    default: return state;
    }
    return pressed ? (state | bit) : (state & ~bit);
}

// Asks the keyboard itself, for moments with no event to read a state from. Without a display,
// seat or keyboard it reports no keys held.
Gdk::ModifierType heldNow(Gtk::Widget& widget) {
    auto display = widget.get_display();
    auto seat = display ? display->get_default_seat() : nullptr;
    auto keyboard = seat ? seat->get_keyboard() : nullptr;
    return keyboard ? keyboard->get_modifier_state() : Gdk::ModifierType{};
}

}  // namespace

LinkPreviewToast::LinkPreviewToast(WindowContext& window, OmnibarState& omnibar, BrowserTab& tab,
                                   Gtk::Widget& page)
    : window_(window), omnibar_(omnibar), tab_(tab.weakHandle()) {
    installKitStyles();
    set_name("mirl-link-preview");
    // Clicks and the pointer go to the page beneath.
    set_can_target(false);
    label_.add_css_class("mirl-link-preview");
    label_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label_.set_single_line_mode(true);
    label_.set_xalign(0);
    revealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    revealer_.set_transition_duration(140);
    revealer_.set_child(label_);
    // The revealer is parented by hand, not through a container, so the destructor has to unparent
    // it.
    revealer_.set_parent(*this);

    connections_.push_back(tab.hoveredLink.changed().connect([this] { refresh(); }));
    connections_.push_back(tab.inElementFullscreen.changed().connect([this] { refresh(); }));
    connections_.push_back(omnibar.visible.changed().connect([this] { refresh(); }));
    // A turn later: a new preferences record comes in the middle of other work, which a new
    // layout of the page area would leave without an allocation to picture.
    connections_.push_back(
        window.application.preferencesChanged().connect([this] { preferencesUpdate_.schedule(); }));
    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The handler sits on the page's own controller, so it holds a plain pointer to it; a RefPtr
    // would make the controller keep itself alive.
    auto moved = [this, &page, controller = motion.get()](double x, double y) {
        double tx = 0, ty = 0;
        // Events come in the page's coordinates, while the avoidance works in the toast's.
        if (page.translate_coordinates(*this, x, y, tx, ty)) pointerAt(std::pair{tx, ty});
        auto* root = dynamic_cast<Gtk::Window*>(get_root());
        // Motion events carry the modifier state too, which picks up a key change the key
        // controller did not see.
        if (showing_ && root && isKeyWindow(*root))
            setHeldModifiers(keysOf(controller->get_current_event_state()));
    };
    motion->signal_enter().connect(moved);
    motion->signal_motion().connect(moved);
    motion->signal_leave().connect([this] { pointerAt(std::nullopt); });
    page.add_controller(motion);

    // The window is looked up at each mapping, since the toast has no root while it is being
    // built. The connection ends at unmapping, so it never follows a window the toast has left.
    signal_map().connect([this] {
        if (auto* root = dynamic_cast<Gtk::Window*>(get_root()))
            rootActive_ = root->property_is_active().signal_changed().connect([this, root] {
                // A window that loses the keys gets no release events, so held keys are dropped
                // then and read afresh when it becomes active again.
                setHeldModifiers(isKeyWindow(*root) && showing_ ? keysOf(heldNow(*this)) : ModifierKeys{});
            });
        refresh();
    });
    signal_unmap().connect([this] {
        rootActive_.disconnect();
        watchKeys(false);
    });
    refresh();
}

LinkPreviewToast::~LinkPreviewToast() {
    // The handlers capture this, and a sigc::connection does not disconnect when it is destroyed,
    // so each is cut by hand.
    for (auto& connection : connections_) connection.disconnect();
    rootActive_.disconnect();
    watchKeys(false);
    revealer_.unparent();
}

void LinkPreviewToast::refresh() {
    auto tab = tab_.lock();
    const bool preferenceOn = window_.application.preferences().effectiveShowLinkPreview();
    if (!preferenceOn && tab && tab->hoveredLink.get()) {
        // Switching the preview off clears what the page reported; this runs again from that.
        tab->clearHoveredLink();
        return;
    }
    // A tab that is gone or disposed counts as nothing to show, so the capsule hides.
    const bool shows = tab && !tab->isDisposed.get() &&
                       linkPreviewShows(preferenceOn, omnibar_.visible.get(), tab->inElementFullscreen.get(),
                                        tab->hoveredLink.get().has_value());
    if (shows && !showing_) {
        // A new preview starts at the leading side; the next layout looks where the pointer is.
        avoidance_.onRight = false;
        // The held keys are read before showText() below, so a link hovered with Ctrl already down
        // has the right text from the start.
        auto* root = dynamic_cast<Gtk::Window*>(get_root());
        held_ = root && isKeyWindow(*root) ? keysOf(heldNow(*this)) : ModifierKeys{};
        watchKeys(true);
    } else if (!shows && showing_) {
        watchKeys(false);
        held_ = {};
    }
    showing_ = shows;
    showText();
    revealer_.set_reveal_child(shows);
    // Asked for even when the text is unchanged, because showText() then queues nothing and the
    // side may just have been reset.
    queue_allocate();
}

void LinkPreviewToast::showText() {
    auto tab = tab_.lock();
    // With no link the label keeps its last text, so the capsule does not go blank while it fades
    // out.
    if (!tab || !tab->hoveredLink.get()) return;
    const std::string text = linkPreviewText(*tab->hoveredLink.get(), held_);
    if (std::string(label_.get_text()) == text) return;
    label_.set_text(text);
    const std::string accessible = "link destination: " + text;
    gtk_accessible_update_property(GTK_ACCESSIBLE(label_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(),
                                   -1);
    queue_resize();
}

void LinkPreviewToast::setHeldModifiers(const ModifierKeys& keys) {
    // Pointer motion calls this for every event; equal keys end here without building the text
    // again.
    if (held_ == keys) return;
    held_ = keys;
    showText();
}

void LinkPreviewToast::pointerAt(std::optional<std::pair<double, double>> point) {
    pointer_ = point;
    // Movement that leaves evaluate() false costs no layout.
    if (avoidance_.evaluate(pointer_, get_width(), get_height())) queue_allocate();
}

void LinkPreviewToast::watchKeys(bool on) {
    // Drops the controller when watching ends or when the toast now sits under another root. With
    // the same root and watching still on, the call changes nothing.
    if (keys_ && (!on || keysOn_ != dynamic_cast<Gtk::Widget*>(get_root()))) {
        if (keysOn_) keysOn_->remove_controller(keys_);
        keys_.reset();
        keysOn_ = nullptr;
    }
    if (!on || keys_) return;
    auto* root = dynamic_cast<Gtk::Window*>(get_root());
    if (!root) return;
    keys_ = Gtk::EventControllerKey::create();
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // Only looks: every key goes on to where it was going.
    auto follow = [this, root](guint key, Gdk::ModifierType state, bool pressed) {
        if (isKeyWindow(*root)) setHeldModifiers(keysOf(stateAfter(state, key, pressed)));
    };
    keys_->signal_key_pressed().connect(
        [follow](guint key, guint, Gdk::ModifierType state) {
            follow(key, state, true);
            return false;
        },
        false);
    keys_->signal_key_released().connect([follow](guint key, guint, Gdk::ModifierType state) { follow(key, state, false); });
    // The controller goes on the window because key events go to the focused widget, and the
    // capture phase passes the window first.
    root->add_controller(keys_);
    keysOn_ = root;
}

Gtk::SizeRequestMode LinkPreviewToast::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void LinkPreviewToast::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
    revealer_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    // A minimum width of 0 keeps a long link from holding the page wide; the label shortens in the
    // middle instead.
    if (orientation == Gtk::Orientation::HORIZONTAL) minimum = 0;
    minimumBaseline = naturalBaseline = -1;
}

void LinkPreviewToast::size_allocate_vfunc(int width, int height, int baseline) {
    // The toast's row is the page's width less 8 points each side.
    const double maximum = linkPreviewMaximumWidth(width + 16);
    int minimum = 0, natural = 0, ignored = 0;
    revealer_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    // A natural width of 250 under a maximum of 400 stays 250; one of 900 becomes 400 and the
    // label is ellipsized.
    const int capsule = static_cast<int>(std::min<double>(natural, maximum));
    avoidance_.previewWidth = capsule;
    // Needs previewWidth set just before, as a new text can change whether the pointer is over the
    // capsule. The result is not needed, since this pass places the capsule anyway: with a width
    // of 784 and a capsule of 250, x is 534 on the right and 0 on the left.
    avoidance_.evaluate(pointer_, width, height);
    const int x = avoidance_.onRight ? width - capsule : 0;
    revealer_.size_allocate(Gtk::Allocation(x, 0, capsule, height), baseline);
}

}  // namespace mirl
