/*
 * Derives what a miniature window draws and runs the timed loop that demonstrates one of its
 * settings. `PreviewPlayback` changes a small state and emits `changed`; the free functions turn
 * settings and such a state into insets, labels and colours. At most one queued task drives the
 * loop, and each step schedules the next. The loop goes on until `stop`, another `play` or
 * destruction cancels that task.
 */
#include "core/profiles/ProfileThemePreview.h"

#include <chrono>

#include "core/ui/ChromePalette.h"

namespace mirl {

std::string_view toString(AppearancePreviewOption option) {
    switch (option) {
        case AppearancePreviewOption::titlebar: return "titlebar";
        case AppearancePreviewOption::pageMargins: return "pageMargins";
        case AppearancePreviewOption::sidebarSmoothing: return "sidebarSmoothing";
        case AppearancePreviewOption::wonderbarTint: return "wonderbarTint";
    }
    return "titlebar";
}

std::optional<AppearancePreviewOption> appearancePreviewOptionFromString(std::string_view text) {
    // Searching through `toString` keeps both directions in agreement; the match is exact,
    // including letter case.
    for (auto option : allAppearancePreviewOptions)
        if (toString(option) == text) return option;
    return std::nullopt;
}

std::string_view previewLabel(AppearancePreviewOption option) {
    switch (option) {
        case AppearancePreviewOption::titlebar: return "sidebar-only titlebar";
        case AppearancePreviewOption::pageMargins: return "page margins";
        case AppearancePreviewOption::sidebarSmoothing: return "sidebar smoothing";
        case AppearancePreviewOption::wonderbarTint: return "wonderbar tint";
    }
    return "";
}

namespace ProfileThemePreview {

AppearancePreviewSettings effectiveSettings(const AppearancePreviewSettings& settings,
                                            std::optional<AppearancePreviewOption> demonstration, bool demoEnabled) {
    using enum AppearancePreviewOption;
    AppearancePreviewSettings effective = settings;
    // Page margins need the sidebar-only titlebar forced on, because `pageInset` requires both
    // once the sidebar is collapsed: the demonstration then switches the inset between 4 and 0.
    // Without a demonstration no comparison matches and the settings pass through unchanged.
    if (demonstration == titlebar) effective.sidebarOnlyTitlebar = demoEnabled;
    else if (demonstration == pageMargins) effective.sidebarOnlyTitlebar = true;
    if (demonstration == pageMargins) effective.pageMargins = demoEnabled;
    if (demonstration == wonderbarTint) effective.tintWonderbar = demoEnabled;
    if (demonstration == sidebarSmoothing) effective.sidebarSmoothing = demoEnabled;
    return effective;
}

double pageInset(const AppearancePreviewSettings& effective, bool sidebarCollapsed) {
    if (!sidebarCollapsed) return 4;
    return effective.sidebarOnlyTitlebar && effective.pageMargins ? 4 : 0;
}

std::string statusText(bool dark, std::optional<AppearancePreviewOption> demonstration, bool demoEnabled) {
    if (!demonstration) return dark ? "dark" : "light";
    return std::string(previewLabel(*demonstration)) + " · " + (demoEnabled ? "on" : "off");
}

std::string accessibilityLabel(bool dark) { return std::string(dark ? "dark" : "light") + " appearance preview"; }

double sidebarSpacing(double height) { return height < 160 ? 3 : 6; }
double sidebarPadding(double height) { return height < 160 ? 5 : 6; }

double sidebarHeight(double height, const AppearancePreviewSettings& effective) {
    return height - (effective.sidebarOnlyTitlebar ? 0 : 20);
}

bool pageBlurred(const PreviewDemoState& state, const AppearancePreviewSettings& effective, bool reduceMotion) {
    return state.previewBlur && effective.sidebarSmoothing && !reduceMotion;
}

RgbaColor selectedTabHighlight(const RgbaColor& surface, bool dark) {
    // When no blend can be made the surface itself is used, still with the reduced alpha.
    RgbaColor color = blendColor(surface, dark ? 0.12 : 0.6, greyColor(1)).value_or(surface);
    color.alpha = 0.55;
    return color;
}

}  // namespace ProfileThemePreview

// The queued task holds a bare `this`, so it must be cancelled before the object goes.
PreviewPlayback::~PreviewPlayback() { stop(); }

void PreviewPlayback::stop() {
    if (task_) queue_.cancel(*task_);
    task_.reset();
    // Forgetting the identity lets a later `play` with the same one start again instead of
    // returning early.
    playback_.reset();
}

void PreviewPlayback::set(const PreviewDemoState& state, Motion motion) {
    if (state == state_) return;
    // Stored before the signal, so that listeners calling `state()` see the new values. An equal
    // state emits nothing.
    state_ = state;
    changed.emit(motion);
}

void PreviewPlayback::schedule(double seconds, void (PreviewPlayback::*step)()) {
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
    task_ = queue_.postAfter(delay, [this, step] {
        // Cleared before the step runs, because the step stores the id of its successor here;
        // clearing afterwards would lose that id and leave the new task impossible to cancel.
        task_.reset();
        (this->*step)();
    });
}

void PreviewPlayback::play(const Playback& playback) {
    if (playback_ == playback) return;
    if (task_) queue_.cancel(*task_);
    task_.reset();
    playback_ = playback;
    PreviewDemoState next = state_;
    next.demoEnabled = true;
    next.previewBlur = false;
    using enum AppearancePreviewOption;
    // These two options start with the sidebar away, where their effect on the page inset shows;
    // beside an open sidebar the inset is 4 either way.
    next.sidebarCollapsed = playback.option == titlebar || playback.option == pageMargins;
    set(next, Motion::none);
    if (!playback.option || playback.reduced) return;
    schedule(interval, &PreviewPlayback::toggle);
}

void PreviewPlayback::toggle() {
    PreviewDemoState next = state_;
    next.demoEnabled = !next.demoEnabled;
    // `playback_` has a value here: this step is scheduled only after `play` sets it, and `stop`
    // cancels the task as it clears it.
    if (playback_->option != AppearancePreviewOption::sidebarSmoothing) {
        set(next, Motion::none);
        schedule(interval, &PreviewPlayback::toggle);
        return;
    }
    next.previewBlur = true;
    // The sidebar starts open with the option on, so it slides away as the option goes off and
    // returns as it goes on. `pageBlurred` also asks for smoothing, so with settings made from
    // this state the blur shows on the return slide only.
    next.sidebarCollapsed = !next.sidebarCollapsed;
    set(next, Motion::slide);
    schedule(blurTime, &PreviewPlayback::endBlur);
}

void PreviewPlayback::endBlur() {
    PreviewDemoState next = state_;
    next.previewBlur = false;
    set(next, Motion::blurFade);
    // The full interval starts after the blur, so smoothing toggles are 0.26 + 1.8 = 2.06 seconds
    // apart, against 1.8 for the other options.
    schedule(interval, &PreviewPlayback::toggle);
}

}  // namespace mirl
