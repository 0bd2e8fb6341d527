/*
 * Takes tabs and groups from a press to a drop. TabDragArea turns a press into a click or, past
 * its threshold, into a drag, which it records in a static slot until dragEnded clears it; group
 * rows keep a similar slot through beginGroupDrag and endGroupDrag. A destination compares the
 * drop's GdkDrag with the record to gather facts about the source, then reads the payload
 * asynchronously and decides on the bytes that arrive. The slots have no locking, so all of this
 * belongs on the GTK main thread.
 */
#include "gui/sidebar/TabDragSupport.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>

#include <algorithm>
#include <cmath>

#include "core/base/GLibHandle.h"
#include "core/sidebar/PinnedTabLayout.h"
#include "core/sidebar/TabRowLook.h"
#include "core/sidebar/window/TabListDrops.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/sidebar/SidebarStyles.h"
#include "gui/sidebar/TabRow.h"
#include "gui/sites/TarnveldIcon.h"
#include "platform/StreamRead.h"

namespace mirl {

namespace {

// While this is set, startDrag begins no other tab drag, so a record left behind would block
// dragging for good.
std::optional<ActiveTabDrag>& current() {
    static std::optional<ActiveTabDrag> drag;
    return drag;
}

// The source of the running tab drag, which draws its picture.
TabDragArea*& previewOwner() {
    static TabDragArea* owner = nullptr;
    return owner;
}

std::optional<ActiveGroupDrag>& currentGroupDrag() {
    static std::optional<ActiveGroupDrag> drag;
    return drag;
}

// The state of one asynchronous read, allocated by readDrop and deleted in `finished`. Its
// reference keeps the drop alive until GDK answers.
struct DropRead {
    Glib::RefPtr<Gdk::Drop> drop;
    std::size_t limit;
    std::function<void(std::optional<std::string>, std::string)> done;

    static void finished(GObject*, GAsyncResult* result, gpointer data) {
        auto* read = static_cast<DropRead*>(data);
        const char* mime = nullptr;
        GInputStream* stream = gdk_drop_read_finish(read->drop->gobj(), result, &mime, nullptr);
        std::string type = mime ? mime : "";
        // What is still needed is taken out first, so that the record is deleted once, ahead of
        // the branch, whether or not a stream came.
        auto done = std::move(read->done);
        std::size_t limit = read->limit;
        delete read;
        if (!stream) {
            done(std::nullopt, type);
            return;
        }
        readStream(GObjectRef<GInputStream>::adopt(stream), limit,
                   [done, type](std::optional<std::string> bytes) { done(std::move(bytes), type); });
    }
};

void readDrop(const Glib::RefPtr<Gdk::Drop>& drop, const std::vector<const char*>& types, std::size_t limit,
              std::function<void(std::optional<std::string>, std::string)> done) {
    std::vector<const char*> list(types);
    // GDK finds the end of the list by its null entry.
    list.push_back(nullptr);
    gdk_drop_read_async(drop->gobj(), list.data(), G_PRIORITY_DEFAULT, nullptr, &DropRead::finished,
                        new DropRead{drop, limit, std::move(done)});
}

}  // namespace

GdkDrag* beginPressDrag(Gtk::Widget& owner, Gtk::GestureDrag& gesture, double pressX, double pressY,
                        std::string_view format, const std::string& bytes) {
    auto* native = owner.get_native();
    if (!native) return nullptr;
    auto surface = native->get_surface();
    auto device = gesture.get_device();
    if (!surface || !device) return nullptr;
    // g_bytes_new copies the bytes, so the caller's string need not outlive this call.
    GLibHandle<GBytes, g_bytes_unref> data(g_bytes_new(bytes.data(), bytes.size()));
    auto held = GObjectRef<GdkContentProvider>::adopt(
        gdk_content_provider_new_for_bytes(std::string(format).c_str(), data.get()));
    // Where the press started, in the surface's coordinates, against where the pointer is now.
    double x = 0, y = 0, sx = 0, sy = 0, px = 0, py = 0;
    owner.translate_coordinates(dynamic_cast<Gtk::Widget&>(*native), pressX, pressY, x, y);
    // The surface can extend beyond the widget, for instance by a window's shadow; the transform
    // is the offset between the two.
    native->get_surface_transform(sx, sy);
    gdk_surface_get_device_position(surface->gobj(), device->gobj(), &px, &py, nullptr);
    // The offsets run from the press to the pointer: a press at x 40 with a transform of 12 lies
    // at 52 on the surface, and with the pointer now at 57 the offset is 5.
    return gdk_drag_begin(surface->gobj(), device->gobj(), held.get(), GDK_ACTION_MOVE,
                          std::round(px - x - sx), std::round(py - y - sy));
}

// The pointer leads into the static slot and holds until the drag ends, so take copies of what is
// needed later, as tabDragFacts does.
const ActiveTabDrag* activeTabDrag() { return current() ? &*current() : nullptr; }

const ActiveGroupDrag* activeGroupDrag() { return currentGroupDrag() ? &*currentGroupDrag() : nullptr; }

void beginGroupDrag(const ActiveGroupDrag& drag) { currentGroupDrag() = drag; }

void endGroupDrag(GdkDrag* drag) {
    // Comparing the drag keeps a late end of an earlier drag from wiping the record of a newer
    // one.
    if (currentGroupDrag() && currentGroupDrag()->drag == drag) currentGroupDrag().reset();
}

TabDragArea::TabDragArea(Gtk::Widget& owner, BrowserWindowState& window, std::shared_ptr<BrowserTab> tab,
                         Hooks hooks)
    : owner_(owner), window_(window), tab_(tab), hooks_(std::move(hooks)), gesture_(Gtk::GestureDrag::create()) {
    gesture_->set_button(GDK_BUTTON_PRIMARY);
    gesture_->signal_drag_begin().connect([this](double x, double y) { begin(x, y); });
    gesture_->signal_drag_update().connect([this](double dx, double dy) {
        update(dx, dy);
        // Once the drag runs, the gesture gives up the press. An end signal that still arrives
        // makes no click, because dragging_ is set.
        if (dragging_) gesture_->reset();
    });
    gesture_->signal_drag_end().connect([this](double dx, double dy) {
        end(dx, dy, gesture_->get_current_event_state());
    });
    // A press taken away by something else drops its pressed look but does not click. Clearing
    // both flags also keeps a following drag end from counting as a click.
    gesture_->signal_cancel().connect([this](Gdk::EventSequence*) {
        if (holding_ && hooks_.pressed) hooks_.pressed(false);
        holding_ = false;
        clickOnly_ = false;
    });
    owner_.add_controller(gesture_);
}

// The signal handlers that startDrag connects carry this object as their data; going through
// dragEnded disconnects them before it is gone.
TabDragArea::~TabDragArea() {
    // A row that goes while its drag runs (its tab was just pinned, say) ends the drag's record.
    if (drag_) dragEnded(drag_.get(), this);
}

void TabDragArea::begin(double x, double y) {
    startX_ = x;
    startY_ = y;
    dragging_ = false;
    // With a reach of 150, a press at x 160 can only click, while one at exactly 150 can still
    // drag. The reach is asked anew for each press.
    clickOnly_ = hooks_.reach && x > hooks_.reach();
    holding_ = !clickOnly_;
    if (holding_ && hooks_.pressed) hooks_.pressed(true);
}

void TabDragArea::update(double dx, double dy) {
    if (!holding_ || dragging_) return;
    // The distance is measured in a straight line: a move of (3, 4) is 5 and starts a drag, while
    // (4, 0) is exactly 4 and stays a click, as `end` uses the same bound.
    if (std::hypot(dx, dy) <= threshold) return;
    startDrag();
}

void TabDragArea::end(double dx, double dy, Gdk::ModifierType modifiers) {
    // Read before the flags are cleared below. A press beyond the reach counts here too, but if it
    // moves more than the threshold it ends as neither click nor drag.
    bool wasHolding = (holding_ || clickOnly_) && !dragging_;
    if (holding_ && hooks_.pressed) hooks_.pressed(false);
    holding_ = false;
    clickOnly_ = false;
    if (wasHolding && std::hypot(dx, dy) <= threshold && hooks_.clicked) hooks_.clicked(modifiers);
}

void TabDragArea::startDrag() {
    auto tab = tab_.lock();
    // Returning here leaves holding_ set, so the next movement tries again and a release within
    // the threshold still clicks. A failure of beginPressDrag further down instead ends the press
    // without either.
    if (!tab || !owner_.get_native() || current()) return;
    dragging_ = true;
    holding_ = false;
    if (hooks_.pressed) hooks_.pressed(false);

    TabDrag payload{window_.id, window_.selectedProfileID.get(), tab->id};
    std::string bytes = encodeTabDrag(payload);
    GdkDrag* drag = beginPressDrag(owner_, *gesture_, startX_, startY_, tabDragFormat, bytes);
    if (!drag) {
        dragging_ = false;
        return;
    }
    drag_ = GObjectRef<GdkDrag>::adopt(drag);
    // Recorded before the tab list is told, so code that reacts to the dragged tab already finds
    // the active drag. The record and the drag carry the same bytes.
    current() = ActiveTabDrag{drag, window_.id, payload, bytes};
    window_.tabList.setDraggedTab(tab->id);

    // The preview: the row's look at the list's width, or a tile's.
    previewOwner() = this;
    // Forgets the look of an earlier drag; otherwise showPreview would take an equal look as
    // already shown and leave this drag without a picture.
    previewTile_.reset();
    showPreview(hooks_.tilePreview && hooks_.tilePreview());

    // Both signals lead to dragEnded, and whichever comes first disconnects the two, so the end is
    // handled once.
    g_signal_connect(drag, "dnd-finished", G_CALLBACK(+[](GdkDrag* d, gpointer self) { dragEnded(d, self); }),
                     this);
    g_signal_connect(drag, "cancel",
                     G_CALLBACK(+[](GdkDrag* d, GdkDragCancelReason, gpointer self) { dragEnded(d, self); }), this);
    // The reference the start gave stays in `drag_` until the drag ends.
}

bool showsDarkSidebar(const Gtk::Widget& widget) {
    // The nearest sidebar decides, the widget itself included; outside a sidebar the answer is
    // false.
    for (auto* shown = &widget; shown; shown = shown->get_parent())
        if (shown->has_css_class("mirl-sidebar")) return shown->has_css_class("dark");
    return false;
}

void TabDragArea::showPreview(bool tile) {
    auto tab = tab_.lock();
    // An empty previewTile_ equals neither look, so the first call of a drag builds the picture;
    // later calls rebuild it only when the look changes.
    if (!drag_ || !tab || previewTile_ == tile) return;
    previewTile_ = tile;
    auto size = tabDragPreviewSize(tile, window_.preferences().usesPinnedList(), window_.gridPinnedTabs().size(),
                                   tab->pinned.get(), window_.preferences().sidebarWidth);
    // The icon, and in the row look the title taking the room up to a close glyph at the end;
    // the tile look centres the icon alone.
    auto* preview = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    preview->add_css_class("mirl-tab-drag-preview");
    // The picture leaves the sidebar for a window of its own, so it takes the sidebar's look along.
    if (showsDarkSidebar(owner_)) preview->add_css_class("dark");
    preview->set_size_request(static_cast<int>(size.width), static_cast<int>(size.height));
    auto* icon = Gtk::make_managed<EditableTabIcon>(window_, tab, 16);
    icon->set_hexpand(tile);
    preview->append(*icon);
    if (!tile) {
        auto* title = Gtk::make_managed<Gtk::Label>(tabRowShownTitleOf(*tab));
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_single_line_mode(true);
        title->set_xalign(0);
        title->set_hexpand(true);
        preview->append(*title);
        // The row's close glyph, drawn large and solid enough to read as a cross.
        auto* close = makeSmallCross();
        close->set_valign(Gtk::Align::CENTER);
        close->set_opacity(0.55);
        preview->append(*close);
    }
    // The new box takes the place of the former look's, which the drag icon lets go, so switching
    // looks needs no other cleanup.
    gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag_.get())),
                            GTK_WIDGET(preview->gobj()));
    // Held within the picture's width: a row pressed at x 200 whose tile is 48 wide gets its
    // hotspot at 48. Vertically the middle is used, wherever the press was.
    gdk_drag_set_hotspot(drag_.get(), static_cast<int>(std::min(startX_, size.width)),
                         static_cast<int>(size.height / 2));
}

void setTabDragPreviewGrid(bool grid) {
    if (auto* owner = previewOwner()) owner->showPreview(grid);
}

std::optional<bool> tabDragPreviewGrid() {
    auto* owner = previewOwner();
    return owner && current() ? owner->previewTile() : std::nullopt;
}

void TabDragArea::dragEnded(GdkDrag* drag, gpointer data) {
    auto* self = static_cast<TabDragArea*>(data);
    // Comes first, so that the second of the two signals cannot run this again for the same drag.
    g_signal_handlers_disconnect_by_data(drag, self);
    self->dragging_ = false;
    if (previewOwner() == self) previewOwner() = nullptr;
    if (current() && current()->drag == drag) {
        // Copied out, because the reset on the next line destroys the payload. The tab list's mark
        // is then cleared only if it still names this tab.
        auto tabID = current()->payload.tab;
        current().reset();
        if (self->window_.tabList.draggedTabID.get() == tabID)
            self->window_.tabList.setDraggedTab(std::nullopt);
        self->window_.tabList.draggedGroupTargetID = std::nullopt;
    }
    // The reference the drag's start gave; the emission holds the drag while its handlers run.
    if (self->drag_.get() == drag) self->drag_.reset();
}

std::string tabRowShownTitleOf(const BrowserTab& tab) { return tabRowShownTitle(tab.displayTitle()); }

// Searches the listed tabs before the pinned ones. Null means the window does not hold the tab,
// which dropTabOnPinZone treats as a refusal.
std::shared_ptr<BrowserTab> windowTabNamed(BrowserWindowState& window, const Uuid& tabID) {
    for (const auto& tab : window.tabs())
        if (tab->id == tabID) return tab;
    for (const auto& tab : window.pinnedTabs())
        if (tab->id == tabID) return tab;
    return nullptr;
}

TabDragFacts tabDragFacts(BrowserWindowState& window, const Glib::RefPtr<Gdk::Drop>& drop) {
    TabDragFacts facts;
    facts.windowID = window.id;
    facts.selectedProfileID = window.selectedProfileID.get();
    facts.draggedTabID = window.tabList.draggedTabID.get();
    facts.moveAllowed = (static_cast<int>(drop->get_actions()) & GDK_ACTION_MOVE) != 0;
    facts.destinationWindowMatches = true;
    const auto* active = activeTabDrag();
    GdkDrag* drag = gdk_drop_get_drag(drop->gobj());
    // A drag from another program has no GdkDrag here, so the facts return without source or
    // payload.
    if (!active || !drag || active->drag != drag) return facts;
    facts.sourceIsTabRowOfWindow = active->window == window.id;
    facts.sourceWindowMatches = active->window == window.id;
    facts.payload = active->bytes;
    // Searched in the destination window, so a tab dragged from elsewhere normally leaves
    // sourceTab empty, while the payload and the window comparison are already filled in.
    auto tab = windowTabNamed(window, active->payload.tab);
    if (!tab) return facts;
    TabDragFacts::Tab held{tab->id, window.contains(*tab) ? window.id : Uuid(), tab->profileID, tab->isDisposed.get(),
                           tab->pinned.get()};
    // Compares the tab objects themselves, not their ids.
    for (const auto& listed : window.flattenedTabs()) held.amongTabs = held.amongTabs || listed == tab;
    for (const auto& pin : window.pinnedTabs()) held.amongPins = held.amongPins || pin == tab;
    facts.sourceTab = held;
    return facts;
}

FolderDragFacts folderDragFacts(BrowserWindowState& window, const Glib::RefPtr<Gdk::Drop>& drop) {
    FolderDragFacts facts;
    facts.windowID = window.id;
    facts.selectedProfileID = window.selectedProfileID.get();
    facts.draggedFolderID = window.tabList.draggedFolderID.get();
    facts.moveAllowed = (static_cast<int>(drop->get_actions()) & GDK_ACTION_MOVE) != 0;
    facts.destinationWindowMatches = true;
    for (const auto& group : window.currentGroups()) facts.currentGroups.push_back(group.id);
    const auto* active = activeGroupDrag();
    GdkDrag* drag = gdk_drop_get_drag(drop->gobj());
    // Stricter than for tabs: a group dragged from another window also returns here, with no
    // payload or source group.
    if (!active || !drag || active->drag != drag || active->window != window.id) return facts;
    facts.sourceGroupID = active->group;
    facts.sourceWindowMatches = true;
    facts.payload = active->bytes;
    return facts;
}

Glib::RefPtr<Gdk::ContentFormats> sidebarDropFormats(bool tabsOnly) {
    GdkContentFormatsBuilder* builder = gdk_content_formats_builder_new();
    gdk_content_formats_builder_add_mime_type(builder, std::string(tabDragFormat).c_str());
    if (!tabsOnly) {
        gdk_content_formats_builder_add_mime_type(builder, std::string(folderDragFormat).c_str());
        gdk_content_formats_builder_add_mime_type(builder, "text/uri-list");
        gdk_content_formats_builder_add_mime_type(builder, "text/x-moz-url");
        gdk_content_formats_builder_add_mime_type(builder, "text/plain;charset=utf-8");
    }
    // This call frees the builder, and the wrapper takes over the reference to the formats it
    // returns.
    return Glib::wrap(gdk_content_formats_builder_free_to_formats(builder));
}

void readDroppedAddresses(const Glib::RefPtr<Gdk::Drop>& drop, std::function<void(std::vector<Url>)> done) {
    readDrop(drop, {"text/uri-list", "text/x-moz-url", "text/plain;charset=utf-8"}, 2 * droppedTextLimit,
             [done](std::optional<std::string> bytes, std::string type) {
                 // A failed read reports an empty list, so the caller hears back either way.
                 // Otherwise the type GDK settled on picks the parser, with plain text as the
                 // remaining case.
                 if (!bytes) return done({});
                 if (type == "text/uri-list") return done(droppedURIList(*bytes));
                 if (type == "text/x-moz-url") return done(droppedMozURL(*bytes));
                 done(droppedWebURLs(*bytes));
             });
}

void readDroppedPayload(const Glib::RefPtr<Gdk::Drop>& drop, std::string_view format,
                        std::function<void(std::optional<std::string>)> done) {
    // The temporary string supplies the ending null that a string_view does not promise, and it
    // lives until readDrop returns.
    readDrop(drop, {std::string(format).c_str()}, dragPayloadLimit,
             [done](std::optional<std::string> bytes, std::string) { done(std::move(bytes)); });
}

void readDroppedTab(const Glib::RefPtr<Gdk::Drop>& drop, std::function<void(std::optional<std::string>)> done) {
    readDroppedPayload(drop, tabDragFormat, std::move(done));
}

void readDroppedGroup(const Glib::RefPtr<Gdk::Drop>& drop, std::function<void(std::optional<std::string>)> done) {
    readDroppedPayload(drop, folderDragFormat, std::move(done));
}

void dropTabOnPinZone(BrowserWindowState& window, const Glib::RefPtr<Gdk::Drop>& drop, bool rowZone) {
    // The position and the facts are taken now because the read finishes later, when the preview
    // may have been reset and the drag's record cleared.
    auto position =
        window.tabList.pinDropPreview.get() ? window.tabList.pinDropPreview.get()->position : std::nullopt;
    auto facts = tabDragFacts(window, drop);
    readDroppedTab(drop, [&window, drop, facts, position, rowZone](std::optional<std::string> bytes) mutable {
        // The decision rests on the bytes actually delivered, not on those copied from the record;
        // a failed read leaves the payload empty.
        facts.payload = std::move(bytes);
        auto accepted = acceptedTabDrag(facts);
        // Looked up again, since the tab may have closed during the read.
        auto tab = accepted ? windowTabNamed(window, accepted->tab) : nullptr;
        if (tab) performPinDrop(window, *tab, rowZone, position);
        else window.tabList.resetPinDropPreview();
        // Finishing waits until the read is over. MOVE tells the source that the tab was taken; an
        // action of 0 reports the drop as refused.
        drop->finish(tab ? Gdk::DragAction::MOVE : static_cast<Gdk::DragAction>(0));
    });
}

}  // namespace mirl
