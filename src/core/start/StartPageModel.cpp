/*
 * Keeps a start page's snapshot and interaction state in step with its window and writes the
 * page's edits to the profile. A window change posts refreshSnapshot to the queue. The interaction
 * setters change a copy of the state and hand it to replaceState, which emits only when something
 * differs. Profile writes go through the window and are followed by a scheduled save; they don't
 * touch the snapshot, which is replaced in refreshSnapshot alone.
 */
#include "core/start/StartPageModel.h"

#include "core/base/MainQueue.h"
#include "core/start/StartWidgetEditing.h"
#include "core/windows/WindowContext.h"

namespace mirl {

// The snapshot is built with the member hooks_, because the parameter has been moved from by then.
// Members are initialized in declaration order, so hooks_ has to stay declared before snapshot_.
StartPageModel::StartPageModel(WindowContext& window, Hooks hooks, MainQueue& queue, bool editing)
    : window_(window),
      hooks_(std::move(hooks)),
      queue_(queue),
      snapshot_(makeStartPageSnapshot(window, hooks_.sidebarPresented())) {
    state_.editing = editing;
    windowChange_ = window_.objectWillChange.connect(
        [this] { queue_.post(lifetime_.guard([](StartPageModel& model) { model.refreshSnapshot(); })); });
}

// A sigc::connection doesn't disconnect when it is destroyed, and the connected slot captures
// `this`, so it has to be cut here.
StartPageModel::~StartPageModel() { windowChange_.disconnect(); }

void StartPageModel::refreshSnapshot() {
    auto next = makeStartPageSnapshot(window_, hooks_.sidebarPresented());
    if (next == snapshot_) return;
    // Compared before the move below replaces the old id.
    const bool switched = next.profileID != snapshot_.profileID;
    snapshot_ = std::move(next);
    // A drag, preview or hidden notice belongs to the widgets of the profile it began in. The
    // reset happens before the signal, so listeners see the new snapshot and the cleared state
    // together.
    if (switched) resetTransientState(state_);
    changed.emit();
}

void StartPageModel::replaceState(const StartPageState& next) {
    if (next == state_) return;
    state_ = next;
    changed.emit();
}

void StartPageModel::toggleEditing() {
    auto next = state_;
    // Qualified because the member of the same name hides the free function.
    mirl::toggleEditing(next);
    replaceState(next);
}

void StartPageModel::openGallery() {
    auto next = state_;
    next.editing = true;
    next.gallery = true;
    replaceState(next);
}

void StartPageModel::setGallery(bool shown) {
    auto next = state_;
    next.gallery = shown;
    replaceState(next);
}

void StartPageModel::setAppearance(bool shown) {
    auto next = state_;
    next.appearance = shown;
    replaceState(next);
}

void StartPageModel::setDragged(std::optional<std::string> id) {
    auto next = state_;
    next.dragged = std::move(id);
    // A drag that ends anywhere leaves no cell highlighted.
    if (!next.dragged) next.dropPosition.reset();
    replaceState(next);
}

void StartPageModel::setDropPosition(std::optional<StartWidgetPosition> position) {
    auto next = state_;
    next.dropPosition = position;
    replaceState(next);
}

// The preview lives only in the state, where startPageInputs lays it over the stored sizes. Null
// removes it, and the stored size shows again.
void StartPageModel::setResizePreview(const std::string& id, std::optional<StartWidgetSize> size) {
    auto next = state_;
    if (size)
        next.resizeSizes[id] = *size;
    else
        next.resizeSizes.erase(id);
    replaceState(next);
}

Personalization StartPageModel::currentPersonalization() const {
    const auto& profile = window_.profileRecord(window_.selectedProfileID.get());
    return profile.personalization.value_or(Personalization{});
}

// The write goes to the profile selected at the time of the call. One without a personalisation
// gets the defaults first, so `change` has a value to work on.
void StartPageModel::updatePersonalization(const std::function<void(Personalization&)>& change) {
    window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& profile) {
        if (!profile.personalization) profile.personalization = Personalization{};
        change(*profile.personalization);
    });
    window_.scheduleSave();
}

void StartPageModel::hideWidget(const std::string& id) {
    updatePersonalization([&](Personalization& p) { mirl::hideWidget(p, id); });
    auto next = state_;
    // One id is kept, so hiding a second widget replaces the first in the notice; the first stays
    // hidden in the profile.
    next.hiddenWidget = id;
    replaceState(next);
}

void StartPageModel::undoHide(const std::string& id) {
    updatePersonalization([&](Personalization& p) { mirl::showWidget(p, id); });
    auto next = state_;
    next.hiddenWidget.reset();
    replaceState(next);
}

void StartPageModel::dismissHiddenNotice() {
    auto next = state_;
    next.hiddenWidget.reset();
    replaceState(next);
}

void StartPageModel::tidyWidgets() {
    updatePersonalization([](Personalization& p) { p.widgetPositions.reset(); });
}

void StartPageModel::showWidget(const std::string& id) {
    updatePersonalization([&](Personalization& p) { mirl::showWidget(p, id); });
}

void StartPageModel::setNotes(const std::string& text) {
    updatePersonalization([&](Personalization& p) { mirl::setNotes(p, text); });
}

void StartPageModel::storeSize(const std::string& id, StartWidgetSize size) {
    updatePersonalization([&](Personalization& p) {
        if (!p.widgetSizes) p.widgetSizes.emplace();
        (*p.widgetSizes)[id] = size;
    });
}

bool StartPageModel::finishResize(const std::string& id, std::optional<StartWidgetSize> size) {
    bool stored = false;
    // A resize that ends at the stored size writes nothing and schedules no save. Null, a resize
    // without a result, only drops the preview.
    if (size && *size != storedWidgetSize(currentPersonalization(), id)) {
        storeSize(id, *size);
        stored = true;
    }
    setResizePreview(id, std::nullopt);
    return stored;
}

void StartPageModel::setOptions(const std::string& id,
                                const std::function<void(StartWidgetOptions&)>& change) {
    updatePersonalization([&](Personalization& p) {
        if (!p.widgetOptions) p.widgetOptions.emplace();
        // The subscript adds default options for a widget that has none yet, so `change` edits an
        // existing entry either way.
        change((*p.widgetOptions)[id]);
    });
}

// Rebuilds the layout from the stored values, shifts the widget's origin by the asked cells and
// lets the layout turn that point back into a cell. A widget without a position in the layout,
// such as a hidden one, is left alone.
void StartPageModel::moveBy(const std::string& id, int columns, int rows, int layoutColumns,
                            double columnWidth) {
    auto personalization = currentPersonalization();
    // Gaps lie only between columns: 4 columns of 160 give 4 * 160 + 3 * 16 = 688.
    const double width = layoutColumns * columnWidth + (layoutColumns - 1) * 16.0;
    StartWidgetLayout layout(
        visibleWidgets(personalization),
        personalization.widgetSizes.value_or(std::map<std::string, StartWidgetSize>{}),
        personalization.widgetPositions.value_or(std::map<std::string, StartWidgetPosition>{}), width);
    auto found = layout.positions.find(id);
    if (found == layout.positions.end()) return;
    const auto target = found->second;
    // The distance from one column's left edge to the next. With cells 160 wide, a widget in
    // column 1 moved right by one gets x = 2 * 176 = 352.
    const double pitch = layout.cellWidth() + 16;
    StartPoint point{static_cast<double>(target.column + columns) * pitch,
                     layout.rowOrigin(target.row + rows)};
    auto cell = layout.position(storedWidgetSize(personalization, id), point);
    auto positions = layout.positions;
    updatePersonalization([&](Personalization& p) { moveWidget(p, id, cell, positions); });
}

bool StartPageModel::commitDrop(std::optional<std::string_view> data, const StartWidgetDropNote& note,
                                StartWidgetPosition cell,
                                const std::map<std::string, StartWidgetPosition>& positions) {
    const auto& profile = window_.profileRecord(note.profileID);
    // The target carries the profile selected now, but the visible widgets come from the profile
    // in the note, so the check has both at hand if the window switched during the drag.
    StartWidgetDropTarget target{window_.id, window_.selectedProfileID.get(),
                                 visibleWidgets(profile.personalization.value_or(Personalization{}))};
    const bool accepted = checkStartWidgetDrop(data, note, target) == StartWidgetDropRefusal::none;
    if (accepted) {
        // Written to the note's profile directly, since updatePersonalization would take the
        // selected one.
        window_.updateProfile(note.profileID, [&](Profile& p) {
            if (!p.personalization) p.personalization = Personalization{};
            moveWidget(*p.personalization, note.dragged, cell, positions);
        });
        window_.scheduleSave();
    }
    // Both drag fields go in one replaceState, so at most one change is announced for them.
    auto next = state_;
    next.dropPosition.reset();
    next.dragged.reset();
    replaceState(next);
    return accepted;
}

void StartPageModel::hideAfterDragOut(const std::string& id, const Uuid& profileID) {
    if (window_.selectedProfileID.get() == profileID) hideWidget(id);
}

}  // namespace mirl
