/*
 * Mirrors the window's pending pointer-lock offer into a small bar with two buttons and carries
 * the answer back. The offer held by the shared WindowPointerLock is the source of truth: follow()
 * copies it into shown_, and the text and visibility derive from that copy. Answers go out through
 * allow() or withdraw(), and a loss of window focus takes the same path as the "not now" button.
 */
#include "gui/page/PointerLockPrompt.h"

#include <gtkmm/window.h>

#include "core/web/PointerLockOffer.h"
#include "core/windows/WindowPointerLock.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/KeyWindow.h"

namespace mirl {

PointerLockPrompt::PointerLockPrompt(WindowPointerLock& pointerLock)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), pointerLock_(pointerLock) {
    set_name("mirl-pointer-lock-prompt");
    add_css_class("mirl-pointer-lock-prompt");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_margin_start(24);
    set_margin_end(24);
    set_margin_top(48);
    setAccessibleLabel(*this, "pointer lock request");

    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::info, 20);
    icon->set_valign(Gtk::Align::CENTER);
    append(*icon);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    texts->set_valign(Gtk::Align::CENTER);
    title_.add_css_class("mirl-pointer-lock-title");
    title_.set_xalign(0);
    title_.set_wrap(true);
    title_.set_max_width_chars(48);
    hint_.set_text("press escape twice to release the cursor");
    hint_.add_css_class("mirl-pointer-lock-hint");
    hint_.set_xalign(0);
    texts->append(title_);
    texts->append(hint_);
    append(*texts);

    // Not focusable: the keyboard stays with the page.
    notNow_.set_label("not now");
    notNow_.set_focusable(false);
    notNow_.set_focus_on_click(false);
    notNow_.set_valign(Gtk::Align::CENTER);
    setAccessibleLabel(notNow_, "not now");
    notNow_.signal_clicked().connect([this] { withdraw(); });
    append(notNow_);
    allow_.set_label("allow");
    allow_.set_focusable(false);
    allow_.set_focus_on_click(false);
    allow_.set_valign(Gtk::Align::CENTER);
    allow_.add_css_class("suggested-action");
    setAccessibleLabel(allow_, "allow");
    allow_.signal_clicked().connect([this] { allow(); });
    append(allow_);

    connections_.push_back(pointerLock_.offer.changed().connect([this] { follow(); }));
    // The enclosing window is looked up on realize, since during construction the widget has no
    // root yet.
    signal_realize().connect([this] { watchWindow(); });
    // Picks up an offer made before the prompt existed, as the signal reports only later changes;
    // with none, the bar starts hidden.
    follow();
}

// The handlers capture this, so they must not outlive the prompt.
PointerLockPrompt::~PointerLockPrompt() {
    for (auto& connection : connections_) connection.disconnect();
    for (auto& connection : windowActive_) connection.disconnect();
}

void PointerLockPrompt::follow() {
    shown_ = pointerLock_.offer.get();
    if (shown_) title_.set_text("allow " + shown_->host + " to capture the pointer?");
    set_visible(shown_ != nullptr);
}

void PointerLockPrompt::watchWindow() {
    // Realize can happen again, perhaps under another window, so the earlier watch is dropped
    // first.
    for (auto& connection : windowActive_) connection.disconnect();
    windowActive_.clear();
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    // The window or the whole application lost the focus, or the window went: the request is
    // refused.
    windowActive_ = watchKeyWindow(*window, [this](bool key) {
        if (!key) withdraw();
    });
}

void PointerLockPrompt::withdraw() { pointerLock_.clear(); }

void PointerLockPrompt::allow() {
    // The local copy keeps the offer alive: clearing the shared one can lead to follow(), which
    // resets shown_ before finish(true) runs.
    auto offer = shown_;
    if (!offer) return;
    // An offer that has since replaced this one stays pending.
    if (pointerLock_.offer.get() == offer) pointerLock_.offer = nullptr;
    offer->finish(true);
}

}  // namespace mirl
