/*
 * Runs the dragging and corner resizing of a start page's widgets on GTK gestures, and takes the
 * drops on its grid. A drag handle feeds its gesture to a state machine, and once that says so,
 * start() opens a toolkit drag and records it in state shared by the whole process, so one drag
 * runs at a time. The drop target compares incoming drops with that record, previews a cell in the
 * page's model while the pointer moves, and on a drop reads the payload asynchronously before the
 * model commits it. ended() then clears the record and may hide the widget. Resizing needs no
 * toolkit drag: it previews sizes through the model and keeps or drops the last one at its end.
 */
#include "gui/start/StartWidgetDragHandle.h"

#include <gtkmm/dragicon.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "core/base/Json.h"
#include "core/start/StartWidgetDrag.h"
#include "core/start/StartWidgetEditing.h"
#include "core/start/StartWidgetKind.h"
#include "core/windows/WindowContext.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/ui/DragEscapeWatch.h"

namespace mirl {

namespace {

// Empty while no drag runs. start() fills it, and ended() or the handle's destructor empties it,
// after comparing the drag so that another handle's record stays.
std::optional<ActiveStartWidgetDrag>& current() {
    static std::optional<ActiveStartWidgetDrag> drag;
    return drag;
}

// The handle behind current(), not owned here. Its destructor clears the pointer, so
// startWidgetDragPointer() and dropped() need only test it for null.
StartWidgetDragHandle*& currentHandle() {
    static StartWidgetDragHandle* handle = nullptr;
    return handle;
}

// The grid's visible rectangle in the page's coordinates.
std::optional<StartRect> gridRect(StartPage& page) {
    auto& grid = page.grid();
    if (!grid.get_mapped()) return std::nullopt;
    double x = 0, y = 0;
    if (!grid.translate_coordinates(page, 0, 0, x, y)) return std::nullopt;
    // Clipped in height only. A grid 1000 high, scrolled to y = -200 in a page 600 high, gives top
    // 0 and bottom min(800, 600) = 600, so a rectangle 600 high.
    double top = std::max(y, 0.0),
           bottom = std::min(y + grid.get_height(), static_cast<double>(page.get_height()));
    // The grid is scrolled wholly out of the page, or has no height: there is no visible part to
    // be inside of.
    if (bottom <= top) return std::nullopt;
    return StartRect{x, top, static_cast<double>(grid.get_width()), bottom - top};
}

// Where the pointer is on the page as a drag ends, when the window system tells it (X11 does,
// Wayland only while over the window): a release outside the window is far outside the grid.
std::optional<StartPoint> pointerOnPage(StartPage& page, GdkDrag* drag) {
    auto* native = page.get_native();
    GdkDevice* device = gdk_drag_get_device(drag);
    if (!native || !device) return std::nullopt;
    auto surface = native->get_surface();
    if (!surface) return std::nullopt;
    double x = 0, y = 0, sx = 0, sy = 0, px = 0, py = 0;
    if (!gdk_surface_get_device_position(surface->gobj(), device, &x, &y, nullptr))
        return StartPoint{-1e9, -1e9};
    // The device position counts from the surface's corner, but the widget may start further in,
    // past the window's shadow. With x = 130 and sx = 20 the pointer is at 110 in the widget.
    native->get_surface_transform(sx, sy);
    if (!dynamic_cast<Gtk::Widget&>(*native).translate_coordinates(page, x - sx, y - sy, px, py))
        return std::nullopt;
    return StartPoint{px, py};
}

// Makes a new managed widget at each call, so the drag icon it is set on owns it, and setting
// another picture lets the former one go.
Gtk::Widget* dragPicture(const std::string& title, bool hiding) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    box->add_css_class("mirl-start-drag");
    if (hiding) box->add_css_class("hiding");
    box->set_size_request(244, 52);
    auto* name = Gtk::make_managed<Gtk::Label>(title);
    name->set_halign(Gtk::Align::START);
    name->set_ellipsize(Pango::EllipsizeMode::END);
    name->add_css_class("mirl-start-drag-title");
    auto* hint = Gtk::make_managed<Gtk::Label>(hiding ? "release to hide · esc to cancel"
                                                      : "drag to move · esc to cancel");
    hint->set_halign(Gtk::Align::START);
    hint->add_css_class("mirl-start-drag-hint");
    box->append(*name);
    box->append(*hint);
    return box;
}

}  // namespace

// Points into the shared record: valid until the drag ends, so callers must not keep it past their
// own call.
const ActiveStartWidgetDrag* activeStartWidgetDrag() { return current() ? &*current() : nullptr; }

void startWidgetDragPointer(StartPage& page, std::optional<StartPoint> point) {
    // Moves reported by another page are dropped, since their coordinates would mean nothing
    // against the grid of the page that owns the drag.
    if (!current() || current()->page != &page || !currentHandle()) return;
    // Off the page counts as outside the grid.
    currentHandle()->pointerMoved(point.value_or(StartPoint{-1e9, -1e9}), gridRect(page));
}

StartWidgetDragHandle::StartWidgetDragHandle(Gtk::Widget& owner, StartPage& page, std::string id)
    : owner_(owner), page_(page), id_(std::move(id)), gesture_(Gtk::GestureDrag::create()) {
    gesture_->set_button(GDK_BUTTON_PRIMARY);
    gesture_->signal_drag_begin().connect([this](double x, double y) {
        pressX_ = x;
        pressY_ = y;
        machine_.press({x, y});
    });
    gesture_->signal_drag_update().connect([this](double dx, double dy) {
        // The gesture reports offsets from the press, while the machine takes points, so the press
        // is added back. The reset comes after start(), which still hands the gesture to
        // beginPressDrag().
        if (machine_.move({pressX_ + dx, pressY_ + dy})) {
            start();
            gesture_->reset();
        }
    });
    gesture_->signal_drag_end().connect([this](double, double) { machine_.release(); });
    owner_.add_controller(gesture_);
    owner_.set_cursor(Gdk::Cursor::create("grab"));
}

StartWidgetDragHandle::~StartWidgetDragHandle() {
    // A handle may go in the middle of its drag. The drag's signals carry this handle as their
    // data, so they are disconnected here, or a later end of the drag would call into freed
    // memory.
    if (currentHandle() == this) currentHandle() = nullptr;
    if (drag_) {
        g_signal_handlers_disconnect_by_data(drag_.get(), this);
        if (current() && current()->drag == drag_.get()) current().reset();
    }
    // The owner stays when edit mode is left: its gesture would otherwise call into this handle.
    owner_.remove_controller(gesture_);
    owner_.set_cursor(Glib::RefPtr<Gdk::Cursor>());
}

void StartWidgetDragHandle::start() {
    // Refuses a second drag in the whole process, not just on this handle, because current() has
    // room for one.
    if (current() || drag_) return;
    auto& window = page_.context();
    // Kept for the drag's end: the widget is hidden in the profile it was dragged from, even if
    // another one is selected by then.
    profileID_ = window.selectedProfileID.get();
    const std::string bytes = encodeDocument(StartWidgetDrag{window.id, profileID_, id_});
    GdkDrag* drag =
        beginPressDrag(owner_, *gesture_, pressX_, pressY_, StartWidgetDrag::pasteboardType, bytes);
    // Nothing shared has been set yet, so telling the machine of the failure is all the undoing
    // there is.
    if (!drag) {
        machine_.end(StartWidgetDragMachine::Ending::failed, std::nullopt, std::nullopt);
        return;
    }
    drag_ = GObjectRef<GdkDrag>::adopt(drag);
    escape_ = std::make_unique<DragEscapeWatch>(drag);
    current() = ActiveStartWidgetDrag{drag, &page_, id_};
    currentHandle() = this;
    gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)),
                            GTK_WIDGET(dragPicture(startWidgetTitle(id_), false)->gobj()));
    gdk_drag_set_hotspot(drag, 16, 26);
    // GDK's cancel reasons count from zero, so -1 is free to mean that the drag finished with a
    // drop.
    g_signal_connect(drag, "dnd-finished", G_CALLBACK(+[](GdkDrag* d, gpointer self) { ended(d, -1, self); }),
                     this);
    g_signal_connect(drag, "cancel", G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason reason, gpointer self) {
                         ended(d, static_cast<int>(reason), self);
                     }),
                     this);
    // ours() wants both the shared record and the model's dragged widget, so drops are refused
    // until this is set.
    page_.model().setDragged(id_);
}

void StartWidgetDragHandle::pointerMoved(StartPoint point, std::optional<StartRect> grid) {
    // The picture and the hiding flag are renewed when the machine answers true, not at every
    // pointer move.
    if (!drag_ || !machine_.pointerMoved(point, grid)) return;
    if (current() && current()->drag == drag_.get()) current()->hiding = machine_.hiding();
    gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag_.get())),
                            GTK_WIDGET(dragPicture(startWidgetTitle(id_), machine_.hiding())->gobj()));
}

void StartWidgetDragHandle::ended(GdkDrag* drag, int how, gpointer data) {
    auto* self = static_cast<StartWidgetDragHandle*>(data);
    // Disconnected first, so that a drag is ended once even if both of its signals should come.
    g_signal_handlers_disconnect_by_data(drag, self);
    using Ending = StartWidgetDragMachine::Ending;
    // -1 becomes dropped, the two named reasons map to their own endings, and any other reason
    // counts as failed.
    Ending ending = how < 0                                 ? Ending::dropped
                    : how == GDK_DRAG_CANCEL_NO_TARGET      ? Ending::noTarget
                    : how == GDK_DRAG_CANCEL_USER_CANCELLED ? Ending::cancelledByUser
                                                            : Ending::failed;
    // The pointer's last place decides, where known: the page may have seen none of its moves.
    auto point = pointerOnPage(self->page_, drag);
    // With no known point the grid is left out too, and the machine decides from what it saw
    // during the drag.
    const bool hide = self->machine_.end(ending, point, point ? gridRect(self->page_) : std::nullopt);
    if (current() && current()->drag == drag) current().reset();
    if (currentHandle() == self) currentHandle() = nullptr;
    self->escape_.reset();
    // Given back at the end, after what may drop this handle with its card; the page outlives
    // its cards' drags.
    const GObjectRef<GdkDrag> held = std::move(self->drag_);
    // Taken out of the handle before the model is called: hiding the widget may destroy its card
    // and this handle with it, so nothing below may read self.
    auto& page = self->page_;
    const std::string id = self->id_;
    const Uuid profile = self->profileID_;
    if (hide) page.model().hideAfterDragOut(id, profile);
    page.model().setDragged(std::nullopt);
}

StartWidgetResizeHandle::StartWidgetResizeHandle(Gtk::Widget& owner, StartPage& page, std::string id)
    : owner_(owner), page_(page), id_(std::move(id)), gesture_(Gtk::GestureDrag::create()) {
    gesture_->set_button(GDK_BUTTON_PRIMARY);
    // The corner must be able to take the focus, or its key controller would not get the Escape
    // that cancels a resize.
    owner_.set_focusable(true);
    owner_.set_cursor(Gdk::Cursor::create("se-resize"));
    gesture_->signal_drag_begin().connect([this](double x, double y) {
        const auto& layout = page_.grid().inputs().displayed;
        pressed_ = inWindow(x, y);
        // The drag starts from the stored size, and the displayed layout's column width and count
        // are what the machine measures the travel against.
        machine_.begin(storedWidgetSize(page_.model().currentPersonalization(), id_), layout.columnWidth,
                       layout.columns);
        // Held weakly and asked of GTK itself: the focused widget may go during the drag.
        GtkRoot* root = gtk_widget_get_root(owner_.gobj());
        // Must come before grab_focus(), or the corner would be remembered as its own predecessor.
        // Without a root there is nothing to remember, and null is stored.
        g_set_weak_pointer(&previousFocus_, root ? gtk_root_get_focus(root) : nullptr);
        owner_.grab_focus();
    });
    gesture_->signal_drag_update().connect([this](double dx, double dy) {
        // The gesture measures in the corner's coordinates, and the corner moves with its card
        // as a preview lays the card out anew: the pointer's travel is measured in the window's,
        // or a move after that layout would seem to go back and undo the preview.
        double startX = 0, startY = 0;
        gesture_->get_start_point(startX, startY);
        // Say the press was at 500 in the window, at 5 in the corner. The pointer goes to 560 and
        // the preview moves the corner by 60: the gesture now reports dx = 0, but 5 + 0 in the
        // corner is 560 in the window, so dx becomes 60. If either place is unknown, the gesture's
        // own offsets are used.
        if (auto now = inWindow(startX + dx, startY + dy); now && pressed_) {
            dx = now->x - pressed_->x;
            dy = now->y - pressed_->y;
        }
        // An empty answer leaves the current preview as it is.
        if (auto size = machine_.drag(dx, dy)) page_.model().setResizePreview(id_, size);
    });
    // A release keeps the size. After Escape the machine is no longer active, so this call returns
    // at once and does not overturn the cancel.
    gesture_->signal_drag_end().connect([this](double, double) { end(true); });
    owner_.add_controller(gesture_);
    keys_ = Gtk::EventControllerKey::create();
    keys_->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            // Ended first: the gesture's reset reports the drag's end, which would keep the size.
            end(false);
            gesture_->reset();
            return true;
        },
        false);
    owner_.add_controller(keys_);
}

StartWidgetResizeHandle::~StartWidgetResizeHandle() {
    // GObject holds this member's address to null it when the widget goes, so it has to be
    // unregistered before the member is freed.
    g_clear_weak_pointer(&previousFocus_);
    if (machine_.active()) machine_.finish(false);
    // The owner outlives the handle, and both controllers' callbacks capture this.
    owner_.remove_controller(gesture_);
    owner_.remove_controller(keys_);
    owner_.set_cursor(Glib::RefPtr<Gdk::Cursor>());
    owner_.set_focusable(false);
}

// Gives a point of the corner in the coordinates of its native widget, which stay put while the
// card is laid out anew. Empty when the corner is in no window.
std::optional<StartPoint> StartWidgetResizeHandle::inWindow(double x, double y) {
    auto* window = dynamic_cast<Gtk::Widget*>(owner_.get_native());
    double wx = 0, wy = 0;
    if (!window || !owner_.translate_coordinates(*window, x, y, wx, wy)) return std::nullopt;
    return StartPoint{wx, wy};
}

void StartWidgetResizeHandle::end(bool commit) {
    // Makes a second end harmless: Escape and the gesture's reset both arrive here, and the first
    // one decides.
    if (!machine_.active()) return;
    auto result = machine_.finish(commit);
    // If the focus has already moved elsewhere during the drag, it is left there.
    if (owner_.has_focus()) {
        GtkRoot* root = gtk_widget_get_root(owner_.gobj());
        // The page stays where the user resized: the focus goes back without scrolling to it.
        std::vector<GtkViewport*> following;
        for (GtkWidget* up = gtk_widget_get_parent(owner_.gobj()); up; up = gtk_widget_get_parent(up))
            if (GTK_IS_VIEWPORT(up) && gtk_viewport_get_scroll_to_focus(GTK_VIEWPORT(up))) {
                // Only viewports that had the setting on are collected, so that switching it back
                // on below does not enable it where it was off.
                following.push_back(GTK_VIEWPORT(up));
                gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(up), FALSE);
            }
        // The former widget is used if it still exists and is still under the same root; otherwise
        // the focus is cleared, so that it does not stay on the corner.
        if (previousFocus_ && root && gtk_widget_get_root(previousFocus_) == root)
            gtk_widget_grab_focus(previousFocus_);
        else if (root)
            gtk_root_set_focus(root, nullptr);
        for (auto* viewport : following) gtk_viewport_set_scroll_to_focus(viewport, TRUE);
    }
    g_clear_weak_pointer(&previousFocus_);
    // Comes last, so that no member is read after the model has acted on the result.
    page_.model().finishResize(id_, result);
}

namespace {

// The state of one payload read. It travels from callback to callback as a raw pointer, and each
// callback takes ownership back at once, so a return frees it.
struct DropRead {
    // The drop's stream, given back once the payload is read.
    GObjectRef<GInputStream> stream;
    std::string data;
    std::function<void(std::optional<std::string>)> done;
};

void readMore(std::unique_ptr<DropRead> read) {
    // Fetched ahead of the call: the order in which arguments are evaluated is not fixed, and
    // after read.release() the pointer would be null.
    GInputStream* stream = read->stream.get();
    g_input_stream_read_bytes_async(
        stream, StartWidgetDrag::maximumPayloadBytes + 1, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<DropRead> read(static_cast<DropRead*>(data));
            GLibHandle<GBytes, g_bytes_unref> bytes(
                g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr));
            // A failed read reports no value, which differs from an empty payload.
            if (!bytes) return read->done(std::nullopt);
            gsize size = 0;
            const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
            read->data.append(chunk ? chunk : "", size);
            // Zero bytes mark the stream's end. A payload of exactly the limit therefore goes
            // round once more and ends there, while one byte over ends the reading now, and the
            // receiver sees a size past the limit.
            if (size == 0 || read->data.size() > StartWidgetDrag::maximumPayloadBytes)
                return read->done(std::move(read->data));
            readMore(std::move(read));
        },
        read.release());
}

// Reads at most one byte past the limit, so an oversize payload is refused, not cut.
void readWidgetPayload(GdkDrop* drop, std::function<void(std::optional<std::string>)> done) {
    const char* types[] = {StartWidgetDrag::pasteboardType, nullptr};
    // On the heap because the read finishes after this function has returned; the callback's
    // unique_ptr frees it on both of its paths.
    auto* pending = new std::function<void(std::optional<std::string>)>(std::move(done));
    gdk_drop_read_async(
        drop, types, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> done(
                static_cast<std::function<void(std::optional<std::string>)>*>(data));
            auto stream = GObjectRef<GInputStream>::adopt(
                gdk_drop_read_finish(GDK_DROP(source), result, nullptr, nullptr));
            if (!stream) {
                (*done)(std::nullopt);
                return;
            }
            readMore(std::make_unique<DropRead>(DropRead{std::move(stream), {}, std::move(*done)}));
        },
        pending);
}

StartWidgetSize draggedSize(StartPage& page, const std::string& id) {
    return storedWidgetSize(page.model().currentPersonalization(), id);
}

// A drag from another process has no GdkDrag here, so the comparison fails for it. The last test
// also lets callers dereference the dragged id without checking it again.
bool ours(StartPage& page, GdkDrop* drop) {
    const auto* active = activeStartWidgetDrag();
    return active && active->page == &page && gdk_drop_get_drag(drop) == active->drag &&
           page.model().state().editing && page.model().state().dragged;
}

gboolean dropped(GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer self) {
    auto& page = *static_cast<StartPage*>(self);
    if (!ours(page, drop)) return FALSE;
    if (currentHandle()) currentHandle()->landed();
    // The toolkit leaves its drop highlight on a target whose drop is read later.
    page.grid().unset_state_flags(Gtk::StateFlags::DROP_ACTIVE);
    const auto& id = *page.model().state().dragged;
    const StartWidgetDropNote note{id, page.context().selectedProfileID.get()};
    const auto& committed = page.grid().inputs().committed;
    // Worked out now, from the committed layout that the motion preview uses too, so the widget
    // lands in the cell that was shown. The layout and the dragged id may both have changed by the
    // time the payload is read.
    const auto cell = committed.position(draggedSize(page, id), {x, y});
    const auto positions = committed.positions;
    // The page may be gone before the read ends. The drop is then still finished below, as
    // refused, because the source waits for an answer.
    auto weak = page.lifetime();
    readWidgetPayload(drop, [weak, held = GObjectRef<GdkDrop>::retain(drop), note, cell,
                             positions](std::optional<std::string> data) {
        GdkDrop* drop = held.get();
        bool accepted = false;
        if (auto* alive = Lifetime<StartPage>::get(weak)) {
            std::optional<std::string_view> view;
            if (data) view = *data;
            accepted = alive->model().commitDrop(view, note, cell, positions);
        }
        gdk_drop_finish(drop, accepted ? GDK_ACTION_MOVE : static_cast<GdkDragAction>(0));
    });
    // Claims the drop. Whether it is accepted is told later, through gdk_drop_finish().
    return TRUE;
}

}  // namespace

void attachStartWidgetDropTarget(Gtk::Widget& grid, StartPage& page) {
    const char* types[] = {StartWidgetDrag::pasteboardType};
    // The target takes the formats over.
    GtkDropTargetAsync* target =
        gtk_drop_target_async_new(gdk_content_formats_new(types, 1), GDK_ACTION_MOVE);
    g_signal_connect(target, "accept",
                     G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop* drop, gpointer self) -> gboolean {
                         return ours(*static_cast<StartPage*>(self), drop);
                     }),
                     &page);
    // Serves both entering and moving, so a cell is previewed from the first event on. Returning
    // no action refuses the drag at that point.
    auto motion =
        +[](GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer self) -> GdkDragAction {
        auto& page = *static_cast<StartPage*>(self);
        if (!ours(page, drop)) return static_cast<GdkDragAction>(0);
        const auto& id = *page.model().state().dragged;
        page.model().setDropPosition(page.grid().inputs().committed.position(draggedSize(page, id), {x, y}));
        return GDK_ACTION_MOVE;
    };
    g_signal_connect(target, "drag-enter", G_CALLBACK(motion), &page);
    g_signal_connect(target, "drag-motion", G_CALLBACK(motion), &page);
    g_signal_connect(target, "drag-leave", G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop*, gpointer self) {
                         // Leaving the grid takes the previewed cell away, but the drag itself
                         // goes on.
                         static_cast<StartPage*>(self)->model().setDropPosition(std::nullopt);
                     }),
                     &page);
    g_signal_connect(target, "drop", G_CALLBACK(dropped), &page);
    // The grid takes ownership of the target here. The page was given to the signals as a plain
    // pointer, so it must live as long as they can fire.
    gtk_widget_add_controller(grid.gobj(), GTK_EVENT_CONTROLLER(target));
}

}  // namespace mirl
