#pragma once

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/start/StartPageSnapshot.h"
#include "core/start/StartWidgetDrop.h"

namespace mirl {

class MainQueue;
class WindowContext;

// One start page of a window: its snapshot of the profile, its interaction state, and the
// writes it makes to the profile's personalisation. The snapshot follows the window one
// main-queue turn after each change announcement (which comes before the change) and is
// replaced only when it differs.
class StartPageModel {
public:
    // What the page uses of its window beyond its context.
    struct Hooks {
        // Whether the window's sidebar is presented.
        std::function<bool()> sidebarPresented;
    };

    StartPageModel(WindowContext& window, Hooks hooks, MainQueue& queue, bool editing);
    ~StartPageModel();

    StartPageModel(const StartPageModel&) = delete;
    StartPageModel& operator=(const StartPageModel&) = delete;

    WindowContext& window() { return window_; }
    const StartPageSnapshot& snapshot() const { return snapshot_; }
    const StartPageState& state() const { return state_; }
    StartPageInputs inputs(double pageWidth) const { return startPageInputs(snapshot_, state_, pageWidth); }

    // The snapshot or the interaction state changed: the page lays out again.
    sigc::signal<void()> changed;

    void refreshSnapshot();

    // ---- interaction state ----
    void toggleEditing();
    void openGallery();
    void setGallery(bool shown);
    void setAppearance(bool shown);
    void setDragged(std::optional<std::string> id);
    void setDropPosition(std::optional<StartWidgetPosition> position);
    void setResizePreview(const std::string& id, std::optional<StartWidgetSize> size);

    // ---- writes to the selected profile, each followed by the debounced save ----
    void updatePersonalization(const std::function<void(Personalization&)>& change);
    void hideWidget(const std::string& id);
    void undoHide(const std::string& id);
    void dismissHiddenNotice();
    void tidyWidgets();
    void showWidget(const std::string& id);
    void setNotes(const std::string& text);
    void storeSize(const std::string& id, StartWidgetSize size);
    // The end of a corner resize; true when a new size was stored.
    bool finishResize(const std::string& id, std::optional<StartWidgetSize> size);
    void setOptions(const std::string& id, const std::function<void(StartWidgetOptions&)>& change);
    // Moves a widget by one cell ("left", "right", "up", "down" of its menu).
    void moveBy(const std::string& id, int columns, int rows, int layoutColumns, double columnWidth);
    // A drop's data arrived; true when the cell was stored. Drag state is cleared either way.
    bool commitDrop(std::optional<std::string_view> data, const StartWidgetDropNote& note,
                    StartWidgetPosition cell, const std::map<std::string, StartWidgetPosition>& positions);
    // The drag left this card: hidden only while the window shows the profile it began with.
    void hideAfterDragOut(const std::string& id, const Uuid& profileID);

    // The personalisation of the selected profile as stored now (the defaults when it has none).
    Personalization currentPersonalization() const;

private:
    void replaceState(const StartPageState& next);

    WindowContext& window_;
    Hooks hooks_;
    MainQueue& queue_;
    StartPageSnapshot snapshot_;
    StartPageState state_;
    sigc::connection windowChange_;
    Lifetime<StartPageModel> lifetime_{this};
};

}  // namespace mirl
