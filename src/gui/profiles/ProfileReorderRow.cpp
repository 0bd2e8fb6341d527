/*
 * Implements a list row that can be moved by dragging its grip or from a context menu. A drag is
 * recorded twice: in one program-wide `ActiveProfileDrag`, which identifies the running drag, and
 * in the `ProfileReorderState` that the rows share, which holds the dragged profile and the drop
 * position. `beginDrag()` fills both, `follow()` and `leave()` update the position as the pointer
 * crosses rows, and `drop()` asks the application for the move. The end of the drag clears both
 * records, and the state's `changed` callback reports each step.
 */
#include "gui/profiles/ProfileReorderRow.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>
#include <gdkmm/cursor.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/app/BrowserApplication.h"
#include "core/model/Profile.h"
#include "core/ui/ChromePalette.h"
#include "gui/profiles/ProfileIcon.h"
#include "gui/sidebar/TabDragSupport.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/windows/ContentStyles.h"

namespace mirl {

namespace profile_reorder {

// One slot for the whole program: empty means no profile drag is running, and `beginDrag()`
// refuses to start while it is filled.
std::optional<ActiveProfileDrag>& current() {
    static std::optional<ActiveProfileDrag> drag;
    return drag;
}

// Built afresh on each call, so neighbours and drop positions follow the list as it is now, even
// if it changed during a drag.
std::vector<Uuid> profileOrder(const BrowserApplication& application) {
    std::vector<Uuid> ids;
    for (const auto& profile : application.profiles.get()) ids.push_back(profile.id);
    return ids;
}

// The grip: three short strokes in the secondary text colour.
class Grip : public Gtk::Widget {
public:
    Grip() {
        set_size_request(16, 28);
        set_valign(Gtk::Align::CENTER);
        set_cursor(Gdk::Cursor::create("grab"));
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const Gdk::RGBA ink = get_style_context()->get_color();
        const float mx = static_cast<float>(get_width()) / 2, my = static_cast<float>(get_height()) / 2;
        const GdkRGBA color{ink.get_red(), ink.get_green(), ink.get_blue(), ink.get_alpha() * 0.55f};
        // At the requested 16 by 28 the middle is (8, 14), so the strokes lie at heights 11, 14
        // and 17 and run from 3.35 to 12.65. The width of 9.3 is the 8 between the cap centres
        // plus a cap radius of 0.65 at each end.
        for (float dy : {-3.f, 0.f, 3.f}) {
            // A 1.3-point stroke with round caps from 4 left to 4 right of the middle.
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(mx - 4.65f, my + dy - 0.65f, 9.3f, 1.3f);
            GskRoundedRect stroke;
            gsk_rounded_rect_init_from_rect(&stroke, &bounds, 0.65f);
            // The clip gives the filled rectangle its round caps, and each push needs its pop
            // before the next stroke.
            gtk_snapshot_push_rounded_clip(snapshot->gobj(), &stroke);
            gtk_snapshot_append_color(snapshot->gobj(), &color, &bounds);
            gtk_snapshot_pop(snapshot->gobj());
        }
    }
};

// The card under the pointer during a drag: the profile's icon centred 21 in from the left and
// its name from 42, on a rounded card of the row's size held within the drag image's limits.
Gtk::Widget* dragCard(const Profile& profile, ProfileReorder::Size size) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    card->add_css_class("mirl-profile-drag-card");
    card->set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
    // Size 20 makes a widget 22 wide; with the margin of 10 its centre falls at 10 + 11 = 21.
    auto* icon = Gtk::make_managed<ProfileIcon>(profile, 20);
    icon->set_margin_start(10);
    card->append(*icon);
    auto* name = Gtk::make_managed<Gtk::Label>(profile.name);
    name->add_css_class("mirl-profile-drag-name");
    name->set_ellipsize(Pango::EllipsizeMode::END);
    name->set_xalign(0);
    name->set_hexpand(true);
    name->set_margin_end(12);
    card->append(*name);
    return card;
}

// The list's state, kept by the drag's handlers for as long as the list has it.
using StateHandle = std::weak_ptr<ProfileReorderState>;

void dragEnded(GdkDrag* drag, gpointer data) {
    auto& active = current();
    // Both the finish and the cancel signal lead here. Whichever comes second finds the slot
    // empty, or holding a newer drag, and must leave that alone.
    if (!active || active->drag.get() != drag) return;
    // The emission holds the drag while its handlers run.
    active.reset();
    // The list may have been destroyed during the drag, so its state is only cleared if it still
    // exists.
    if (auto state = static_cast<StateHandle*>(data)->lock()) state->clear();
}

// GObject calls this when the signal's closure is released, so the handle lives exactly as long as
// the connection that uses it.
void forgetHandle(gpointer data, GClosure*) { delete static_cast<StateHandle*>(data); }

}  // namespace profile_reorder

using namespace profile_reorder;

// Can be called more than once for the same drag, by the drop and by the end of the drag; only a
// call that really clears something notifies the list.
void ProfileReorderState::clear() {
    if (!draggedProfileID && !profileDropPosition) return;
    draggedProfileID.reset();
    profileDropPosition.reset();
    if (changed) changed();
}

// The pointer leads into the program-wide slot and is valid only until the drag ends, so don't
// keep it.
const ActiveProfileDrag* activeProfileDrag() { return current() ? &*current() : nullptr; }

ProfileReorderRow::ProfileReorderRow(const Profile& profile, BrowserApplication& application,
                                     std::shared_ptr<ProfileReorderState> state, Gtk::Widget& content)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      profileID_(profile.id),
      application_(application),
      state_(std::move(state)) {
    installStyleSheet("css/profiles.css");
    add_css_class("mirl-profile-reorder-row");
    handle_ = Gtk::make_managed<Grip>();
    handle_->set_tooltip_text("drag to reorder " + profile.name);
    hideFromAccessibility(*handle_);
    append(*handle_);
    content.set_hexpand(true);
    append(content);

    // A press on the grip becomes a drag once the pointer has moved 4 points; the desktop's
    // own drag distance is larger.
    press_ = Gtk::GestureDrag::create();
    press_->set_button(GDK_BUTTON_PRIMARY);
    press_->signal_drag_begin().connect([this](double x, double y) {
        pressX_ = x;
        pressY_ = y;
        // Each press starts anew. The press point is kept because the drag begins later, when the
        // pointer has already moved away from it.
        started_ = false;
    });
    press_->signal_drag_update().connect([this](double dx, double dy) {
        // The distance is measured in a straight line: with a threshold of 4, a move of (3, 2) is
        // about 3.6 and waits, while (3, 3) is about 4.2 and starts. `started_` allows one attempt
        // per press, even if `beginDrag()` declines.
        if (started_ || std::hypot(dx, dy) < ProfileReorder::dragThreshold) return;
        started_ = true;
        beginDrag();
    });
    handle_->add_controller(press_);

    // Drops of a profile: the format alone reaches the row; the handlers check the rest.
    const char* types[] = {ProfileReorder::pasteboardType};
    GdkContentFormats* formats = gdk_content_formats_new(types, 1);
    // The target takes over the reference to `formats`, so it is not released here.
    GtkDropTargetAsync* target = gtk_drop_target_async_new(formats, GDK_ACTION_MOVE);
    // The plus sign turns the lambda into a plain function pointer, as the C signal needs.
    // Entering and moving share it, so the insertion line is already right at the first contact
    // with a row.
    auto motion = +[](GtkDropTargetAsync*, GdkDrop* drop, double, double y, gpointer self) {
        return static_cast<ProfileReorderRow*>(self)->follow(drop, y);
    };
    g_signal_connect(target, "drag-enter", G_CALLBACK(motion), this);
    g_signal_connect(target, "drag-motion", G_CALLBACK(motion), this);
    g_signal_connect(target, "drag-leave", G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop*, gpointer self) {
                         static_cast<ProfileReorderRow*>(self)->leave();
                     }),
                     this);
    g_signal_connect(target, "drop", G_CALLBACK(+[](GtkDropTargetAsync*, GdkDrop* drop, double, double y, gpointer self) {
                         return static_cast<gboolean>(static_cast<ProfileReorderRow*>(self)->drop(drop, y));
                     }),
                     this);
    add_controller(Glib::wrap(GTK_EVENT_CONTROLLER(target)));

    // "move up" and "move down", each off at its end of the list.
    auto actions = Gio::SimpleActionGroup::create();
    // Whether an item is enabled is worked out here, at construction. `move()` looks the neighbour
    // up again when the item is used.
    actions->add_action("move-up", [this] { move(-1); })->set_enabled(neighborID(-1).has_value());
    actions->add_action("move-down", [this] { move(1); })->set_enabled(neighborID(1).has_value());
    insert_action_group("reorder", actions);
    auto items = Gio::Menu::create();
    items->append("move up", "reorder.move-up");
    items->append("move down", "reorder.move-down");
    menu_.set_menu_model(items);
    // A popover attached with `set_parent()` is not removed by the box itself, so the destructor
    // has to unparent it.
    menu_.set_parent(*this);
    menu_.set_has_arrow(false);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    // In the capture phase the row gets the secondary press before the widgets inside `content`
    // can take it.
    secondary->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    secondary->signal_pressed().connect([this](int, double x, double y) {
        menu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        menu_.popup();
    });
    add_controller(secondary);
    refresh();
}

ProfileReorderRow::~ProfileReorderRow() { menu_.unparent(); }

// An offset of -1 means the row above and 1 the one below; an empty result means there is none.
std::optional<Uuid> ProfileReorderRow::neighborID(int offset) const {
    return ProfileReorder::neighborID(profileOrder(application_), profileID_, offset);
}

void ProfileReorderRow::move(int offset) {
    auto neighbor = neighborID(offset);
    // The last argument says whether to land after the neighbour. In the order A, B, C, moving B
    // down places it after C, and moving it up places it before A.
    if (neighbor) application_.moveProfile(profileID_, *neighbor, offset > 0);
}

// The position is shared by the list, but its target matches a single profile, so only that
// profile's row draws the line.
std::optional<ProfileDropPosition> ProfileReorderRow::highlight() const {
    const auto& position = state_->profileDropPosition;
    if (position && position->target == profileID_) return position;
    return std::nullopt;
}

void ProfileReorderRow::refresh() {
    // With no drag running the optional is empty and equals no id, so the row returns to full
    // opacity.
    set_opacity(state_->draggedProfileID == profileID_ ? 0.45 : 1);
    queue_draw();
}

// Decides whether a drop belongs to a profile drag this row may take, and returns the dragged
// profile if so. The offered format alone proves little, so the drop is checked against the
// recorded drag.
std::optional<Uuid> ProfileReorderRow::acceptedDrag(GdkDrop* drop) const {
    const auto* active = activeProfileDrag();
    // A drop knows its drag only when the drag is this program's own.
    if (!active || !drop || gdk_drop_get_drag(drop) != active->drag.get()) return std::nullopt;
    if (!(gdk_drop_get_actions(drop) & GDK_ACTION_MOVE)) return std::nullopt;
    // The drag must have started in the list that shares this state; a row of another window's
    // list refuses it.
    if (active->window != state_->window || state_->draggedProfileID != active->profile) return std::nullopt;
    if (!ProfileReorder::carriesProfile(active->text, active->profile)) return std::nullopt;
    // The profile may have been removed while it was being dragged.
    if (!application_.profile(active->profile)) return std::nullopt;
    return active->profile;
}

GdkDragAction ProfileReorderRow::follow(GdkDrop* drop, double y) {
    auto dragged = acceptedDrag(drop);
    std::optional<ProfileDropPosition> position;
    if (dragged)
        position = ProfileReorder::dropPosition(profileOrder(application_), *dragged, profileID_, y, get_height());
    // Motion events come in quick succession, so the list is told only when the position really
    // changes. A refused drag has an empty position and so removes a line left from before.
    if (position != state_->profileDropPosition) {
        state_->profileDropPosition = position;
        if (state_->changed) state_->changed();
    }
    // Over the dragged row itself the answer stays a move, which changes nothing.
    return dragged ? GDK_ACTION_MOVE : GdkDragAction(0);
}

void ProfileReorderRow::leave() {
    // Only the row that shows the line clears it: the row just entered keeps what it set.
    if (!highlight()) return;
    state_->profileDropPosition.reset();
    if (state_->changed) state_->changed();
}

// Works out the position again from the release point instead of trusting the shared one, then
// finishes the drop asynchronously. Returning true promises that `finish()` will follow.
bool ProfileReorderRow::drop(GdkDrop* drop, double y) {
    auto dragged = acceptedDrag(drop);
    if (!dragged) {
        gdk_drop_finish(drop, GdkDragAction(0));
        return false;
    }
    auto position = ProfileReorder::dropPosition(profileOrder(application_), *dragged, profileID_, y, get_height());
    // The move waits for the dropped text, which must name the dragged profile; the row may be
    // gone by then, so only what outlives it goes along.
    auto held = Glib::wrap(drop, true);
    readDroppedPayload(held, ProfileReorder::pasteboardType,
                       [held, application = &application_, weak = std::weak_ptr(state_), dragged = *dragged,
                        position](std::optional<std::string> text) {
                           const bool carries = text && ProfileReorder::carriesProfile(*text, dragged);
                           // An empty position means that there is nothing to move, yet the drop
                           // still finishes as a move. Missing or different text finishes with no
                           // action, and the order stays as it was.
                           if (carries && position) application->moveProfile(dragged, position->target, position->after);
                           held->finish(carries ? Gdk::DragAction::MOVE : static_cast<Gdk::DragAction>(0));
                           if (auto state = weak.lock()) state->clear();
                       });
    return true;
}

void ProfileReorderRow::beginDrag() {
    const Profile* profile = application_.profile(profileID_);
    if (!profile || current()) return;
    const std::string text = profileID_.toString();
    GdkDrag* drag = beginPressDrag(*handle_, *press_, pressX_, pressY_, ProfileReorder::pasteboardType, text);
    if (!drag) return;
    // The drag has taken over the pointer, so the gesture gives up its press.
    press_->reset();
    // The slot takes over the reference to the drag and keeps it until `dragEnded()`. It must be
    // filled before the rows can see the drag, since `acceptedDrag()` compares against it.
    current() = ActiveProfileDrag{GObjectRef<GdkDrag>::adopt(drag), state_->window, profileID_, text};
    state_->draggedProfileID = profileID_;
    state_->profileDropPosition.reset();
    const auto size =
        ProfileReorder::dragImageSize({static_cast<double>(get_width()), static_cast<double>(get_height())});
    GtkWidget* icon = gtk_drag_icon_get_for_drag(drag);
    gtk_drag_icon_set_child(GTK_DRAG_ICON(icon), dragCard(*profile, size)->gobj());
    // The card stands centred on the press, its left edge 12 points left of it.
    gdk_drag_set_hotspot(drag, 12, static_cast<int>(size.height / 2));
    // Each of the two connections gets its own handle, because each closure deletes the one it was
    // given.
    g_signal_connect_data(drag, "dnd-finished", G_CALLBACK(dragEnded), new StateHandle(state_), forgetHandle,
                          GConnectFlags(0));
    // The cancel signal passes a reason as an extra argument, so `dragEnded()` can't be connected
    // to it directly.
    g_signal_connect_data(drag, "cancel", G_CALLBACK(+[](GdkDrag* drag, GdkDragCancelReason, gpointer data) {
                              dragEnded(drag, data);
                          }),
                          new StateHandle(state_), forgetHandle, GConnectFlags(0));
    // Comes last, when both records are complete, so the list can dim the dragged row from a
    // consistent state.
    if (state_->changed) state_->changed();
}

void ProfileReorderRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The box draws its children first, so the insertion line lies on top of them.
    Gtk::Box::snapshot_vfunc(snapshot);
    auto position = highlight();
    if (!position) return;
    const auto line = ProfileReorder::insertionLine(
        {static_cast<double>(get_width()), static_cast<double>(get_height())}, position->after);
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(line.x), static_cast<float>(line.y),
                                                static_cast<float>(line.width), static_cast<float>(line.height));
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &bounds, 1);
    const auto accent = toRGBA(systemAccentColor(), 1);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &shape);
    gtk_snapshot_append_color(snapshot->gobj(), accent.gobj(), &bounds);
    gtk_snapshot_pop(snapshot->gobj());
}

}  // namespace mirl
