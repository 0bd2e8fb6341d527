/*
 * Routes delete key presses in the list's window to a callback. Mapping the list puts one key
 * controller on its root window and unmapping takes it off, so the controller follows the list
 * from window to window. A press that passes the first checks has its circumstances gathered into
 * a DeleteKeyPress, and libraryDeleteKeyHandles gives the verdict; only on a yes does the callback
 * run and the press stop there.
 */
#include "gui/library/LibraryDeleteKey.h"

#include <gtkmm/text.h>
#include <gtkmm/textview.h>

#include "core/library/HistorySelection.h"
#include "gui/ui/KeyWindow.h"

namespace mirl {

namespace {

bool isDeleteKey(guint keyval) { return keyval == GDK_KEY_BackSpace || keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete; }

// A text field of any kind, or a text view the user can edit.
bool editsText(Gtk::Widget* focus) {
    if (!focus) return false;
    // In GTK 4 the focus of an entry rests on its inner GtkText, so the test cannot look for
    // entries alone.
    if (GTK_IS_TEXT(focus->gobj()) || GTK_IS_EDITABLE(focus->gobj())) return true;
    if (auto* view = dynamic_cast<Gtk::TextView*>(focus)) return view->get_editable();
    return false;
}

// Shown by itself and every ancestor, with some of it inside the window.
bool onScreen(Gtk::Widget& widget) {
    if (!widget.is_drawable()) return false;
    auto* root = dynamic_cast<Gtk::Widget*>(widget.get_root());
    if (!root) return false;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), root->gobj(), &bounds)) return false;
    // Visible part in root coordinates: a list at y -500, 2000 high, in a window 800 high gives
    // top 0 and bottom 800. A viewport at y 100, 600 high, then narrows that to 100 and 700.
    double left = std::max<double>(bounds.origin.x, 0), top = std::max<double>(bounds.origin.y, 0);
    double right = std::min<double>(bounds.origin.x + bounds.size.width, root->get_width());
    double bottom = std::min<double>(bounds.origin.y + bounds.size.height, root->get_height());
    // Scrolled out of its viewport counts too: the viewport clips it to nothing.
    for (auto* parent = widget.get_parent(); parent; parent = parent->get_parent()) {
        if (!GTK_IS_VIEWPORT(parent->gobj()) && !GTK_IS_SCROLLED_WINDOW(parent->gobj())) continue;
        graphene_rect_t clip;
        if (!gtk_widget_compute_bounds(parent->gobj(), root->gobj(), &clip)) continue;
        left = std::max<double>(left, clip.origin.x);
        top = std::max<double>(top, clip.origin.y);
        right = std::min<double>(right, clip.origin.x + clip.size.width);
        bottom = std::min<double>(bottom, clip.origin.y + clip.size.height);
    }
    // Strict comparison, so a list that merely touches an edge, or has no width or height, counts
    // as hidden.
    return right > left && bottom > top;
}

}  // namespace

LibraryDeleteKey::LibraryDeleteKey(Gtk::Widget& list, std::function<bool()> enabled, std::function<void()> deleteAction,
                                   std::function<bool()> sheetShown)
    : list_(list), enabled_(std::move(enabled)), delete_(std::move(deleteAction)), sheetShown_(std::move(sheetShown)) {
    keys_ = Gtk::EventControllerKey::create();
    // Capture runs from the window down, so this handler sees the key before the focused widget
    // does.
    keys_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return handle(keyval, state); }, false);
    mapped_ = list_.signal_map().connect([this] { attach(); });
    unmapped_ = list_.signal_unmap().connect([this] { detach(); });
    // A list that is already mapped sends no map signal now, so it is attached here.
    if (list_.get_mapped()) attach();
}

LibraryDeleteKey::~LibraryDeleteKey() {
    mapped_.disconnect();
    unmapped_.disconnect();
    detach();
}

void LibraryDeleteKey::attach() {
    auto* window = dynamic_cast<Gtk::Window*>(list_.get_root());
    // Without this check a repeated map would add the same controller twice.
    if (window == window_) return;
    detach();
    if (!window) return;
    window_ = window;
    window_->add_controller(keys_);
}

void LibraryDeleteKey::detach() {
    if (!window_) return;
    // keys_ holds its own reference, so the controller survives removal and can join another
    // window later.
    window_->remove_controller(keys_);
    window_ = nullptr;
}

bool LibraryDeleteKey::handle(guint keyval, Gdk::ModifierType state) {
    DeleteKeyPress press;
    press.enabled = enabled_ && enabled_();
    press.deleteKey = isDeleteKey(keyval);
    // Ordinary typing leaves here, before the focus and geometry lookups.
    if (!press.enabled || !press.deleteKey) return false;
    const auto command = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                             Gdk::ModifierType::SUPER_MASK | Gdk::ModifierType::META_MASK;
    // Shift is not in the mask, so Shift+Delete still counts as a plain delete.
    press.commandModifier = (state & command) != Gdk::ModifierType{};
    auto* window = dynamic_cast<Gtk::Window*>(list_.get_root());
    // False while detached, since window_ is then null.
    press.inListWindow = window && window == window_ && isKeyWindow(*window);
    press.sheetShown = sheetShown_ && sheetShown_();
    press.listVisible = onScreen(list_);
    press.editingText = window && editsText(window->get_focus());
    if (!libraryDeleteKeyHandles(press)) return false;
    if (delete_) delete_();
    return true;
}

}  // namespace mirl
