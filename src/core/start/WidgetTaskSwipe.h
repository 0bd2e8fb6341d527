#pragma once

#include <optional>

namespace mirl {

// What a release of a checklist row's swipe does.
enum class WidgetTaskAction { none, toggle, remove };
struct WidgetTaskSettlement {
    WidgetTaskAction action = WidgetTaskAction::none;
    // Where the row rests afterwards: 0, or ±44 to show a button.
    double translation = 0;
    bool operator==(const WidgetTaskSettlement&) const = default;
};

// Past ±80 the action runs; past ±24 the row rests open; else it closes.
WidgetTaskSettlement settleWidgetTask(double offset);
// The buttons under the row show and take clicks only past 4 points.
inline bool widgetTaskActionsShown(double translation) { return translation > 4 || translation < -4; }

// Recognises a touchpad swipe of one row from its scroll events: horizontal ones are the row's,
// mostly vertical ones the page's, decided once per gesture.
class WidgetTaskSwipe {
public:
    struct Result {
        // The event is the row's: the page doesn't scroll.
        bool consumed = false;
        // The live offset to show, within ±100.
        std::optional<double> changed;
        // The final offset of a gesture that ended, unlimited.
        std::optional<double> settled;
    };

    // Where the row rests when no swipe runs.
    double restingOffset = 0;

    // A gesture begins; `inside`: it began over this row.
    Result begin(bool inside);
    Result scroll(double dx, double dy);
    Result end(bool cancelled);
    // Inertia after the fingers left: swallowed after a captured swipe only.
    Result momentum() const { return {captured_, std::nullopt, std::nullopt}; }

    bool captured() const { return captured_; }
    bool rejected() const { return rejected_; }

private:
    double startOffset_ = 0;
    bool active_ = false;
    bool captured_ = false;
    bool rejected_ = false;
    double x_ = 0;
    double y_ = 0;
};

}  // namespace mirl
