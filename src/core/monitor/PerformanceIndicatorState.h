#pragma once

#include <optional>
#include <string>

#include "core/icons/MirlIcon.h"
#include "core/model/PerformanceIndicatorVisibility.h"

namespace mirl {

class WindowContext;
class ResourceMonitor;
struct BrowserPreferences;

// What the performance indicator reads: three preferences and the monitor's power state.
struct PerformanceFacts {
    std::optional<bool> gameMode;
    std::optional<bool> powerSaver;
    std::optional<PerformanceIndicatorVisibility> visibility;
    bool saverEnabled = false;
    bool hasInternalBattery = false;
    bool systemLowPower = false;
    bool batterySaverTriggered = false;

    static PerformanceFacts read(const BrowserPreferences& preferences, const ResourceMonitor& monitor);
};

enum class IndicatorInk { primary, secondary };

// Everything the indicator's button and pop-over show, derived afresh from the facts.
struct PerformanceIndicatorState {
    static constexpr const char* accessibilityLabel = "performance controls";

    bool isActive = false;
    bool isShown = false;
    MirlIcon icon = MirlIcon::gameMode;
    std::string modeText;
    IndicatorInk ink = IndicatorInk::secondary;
    std::string tooltip;
    std::string accessibilityValue;
    bool gameModeOn = false;
    // The divider, the power-saver switch and its detail: only on a machine with a battery.
    bool showsPowerSaver = false;
    bool powerSaverOn = false;
    bool powerSaverEnabled = false;
    std::string powerSaverDetail;

    bool operator==(const PerformanceIndicatorState&) const = default;
};

PerformanceIndicatorState performanceIndicatorState(const PerformanceFacts& facts);

// The pop-over's open state: flipped by the button, closed by a click outside, and closed when
// the button stops being shown (but not opened again when it comes back).
class PerformanceIndicatorPresentation {
public:
    bool presented() const { return presented_; }
    void toggle() { presented_ = !presented_; }
    void dismiss() { presented_ = false; }
    // Called on every rendering with whether the button is shown; the first only records it.
    void follow(bool isShown);

private:
    bool presented_ = false;
    std::optional<bool> shown_;
};

// A switch bound to an optional Bool preference: it reads on only for a stored true; a write
// stores the value (present, either way), which publishes it and runs the preferences' reaction,
// then schedules the window's debounced save.
bool preferenceSwitchValue(const BrowserPreferences& preferences, std::optional<bool> BrowserPreferences::*field);
void setPreferenceSwitch(WindowContext& store, std::optional<bool> BrowserPreferences::*field, bool on);

}  // namespace mirl
