#pragma once

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/base/RgbaColor.h"

namespace mirl {

// The four window settings a miniature window shows.
struct AppearancePreviewSettings {
    bool sidebarOnlyTitlebar = false;
    bool pageMargins = false;
    bool tintWonderbar = false;
    bool sidebarSmoothing = false;
    bool operator==(const AppearancePreviewSettings&) const = default;
};

// One setting a preview can demonstrate, in this order.
enum class AppearancePreviewOption { titlebar, pageMargins, sidebarSmoothing, wonderbarTint };
inline constexpr AppearancePreviewOption allAppearancePreviewOptions[] = {
    AppearancePreviewOption::titlebar, AppearancePreviewOption::pageMargins,
    AppearancePreviewOption::sidebarSmoothing, AppearancePreviewOption::wonderbarTint};
std::string_view toString(AppearancePreviewOption option);
std::optional<AppearancePreviewOption> appearancePreviewOptionFromString(std::string_view text);
// "sidebar-only titlebar", "page margins", "sidebar smoothing", "wonderbar tint".
std::string_view previewLabel(AppearancePreviewOption option);

// The state of a preview that its demonstration plays with.
struct PreviewDemoState {
    bool demoEnabled = true;
    bool sidebarCollapsed = false;
    bool previewBlur = false;
    bool operator==(const PreviewDemoState&) const = default;
};

// What a preview draws from: its settings with the demonstrated option switched as the
// demonstration has it (page margins always draw a sidebar-only titlebar).
namespace ProfileThemePreview {

AppearancePreviewSettings effectiveSettings(const AppearancePreviewSettings& settings,
                                            std::optional<AppearancePreviewOption> demonstration, bool demoEnabled);
// The page's inset: 4 beside the sidebar; with the sidebar away, 4 only with both a
// sidebar-only titlebar and page margins.
double pageInset(const AppearancePreviewSettings& effective, bool sidebarCollapsed);
// "dark" or "light", or the demonstrated option's label with " · on" or " · off".
std::string statusText(bool dark, std::optional<AppearancePreviewOption> demonstration, bool demoEnabled);
// The accessible label: "dark appearance preview" or "light appearance preview".
std::string accessibilityLabel(bool dark);
// The miniature sidebar's spacing and margin: 3 and 5 below a height of 160, 6 and 6 from it.
double sidebarSpacing(double height);
double sidebarPadding(double height);
// The sidebar's height: the window's less the titlebar row's 20 when there is one.
double sidebarHeight(double height, const AppearancePreviewSettings& effective);
// Whether the page is blurred: only while sliding with smoothing on and motion not reduced.
bool pageBlurred(const PreviewDemoState& state, const AppearancePreviewSettings& effective, bool reduceMotion);
// The selected tab's highlight: the window surface 12 % (dark) or 60 % toward white, at 0.55.
RgbaColor selectedTabHighlight(const RgbaColor& surface, bool dark);

}  // namespace ProfileThemePreview

// The demonstration loop of a preview: every 1.8 seconds the option switches on or off; sidebar
// smoothing also slides the sidebar, blurring the page for 0.26 seconds. Restarting with
// another option (or none, or another reduce-motion setting) begins afresh at once; with reduce
// motion the option shows switched on and nothing moves. Runs on the main queue.
class PreviewPlayback {
public:
    struct Playback {
        std::optional<AppearancePreviewOption> option;
        bool reduced = false;
        bool operator==(const Playback&) const = default;
    };
    // How a change of the state is to be shown.
    enum class Motion { none, slide, blurFade };
    static constexpr double interval = 1.8;
    static constexpr double blurTime = 0.26;
    static constexpr double slideDuration = 0.3;
    static constexpr double blurFadeDuration = 0.12;

    explicit PreviewPlayback(MainQueue& queue) : queue_(queue) {}
    ~PreviewPlayback();
    PreviewPlayback(const PreviewPlayback&) = delete;
    PreviewPlayback& operator=(const PreviewPlayback&) = delete;

    // Starts the loop for an identity; the running identity again does nothing.
    void play(const Playback& playback);
    // Ends the loop (the preview left the screen), leaving the state as it is.
    void stop();
    const PreviewDemoState& state() const { return state_; }
    const std::optional<Playback>& playback() const { return playback_; }

    sigc::signal<void(Motion)> changed;

private:
    void set(const PreviewDemoState& state, Motion motion);
    void schedule(double seconds, void (PreviewPlayback::*step)());
    void toggle();
    void endBlur();

    MainQueue& queue_;
    std::optional<Playback> playback_;
    PreviewDemoState state_;
    std::optional<MainQueue::TaskID> task_;
};

}  // namespace mirl
