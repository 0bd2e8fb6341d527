#pragma once

#include <sigc++/signal.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/AnimatedValue.h"
#include "core/base/RgbaColor.h"
#include "core/base/Uuid.h"
#include "core/model/SearchEngine.h"
#include "core/profiles/ProfileThemePreview.h"

namespace mirl {

struct BrowserPreferences;
class WindowContext;

inline constexpr int onboardingStepCount = 3;

// What a step says: its title, the line under it and the primary button's text.
struct OnboardingStepText {
    const char* title;
    const char* subtitle;
    const char* primary;
};
// The step's texts; a step outside 0…2 is read as the nearest one.
const OnboardingStepText& onboardingStepText(int step);
int clampOnboardingStep(int step);
// "step 1 of 3".
std::string onboardingStepLabel(int step);

// The onboarding draws text in ink on paper and tints its cards with ink.
struct OnboardingPalette {
    RgbaColor ink;
    RgbaColor paper;
};
OnboardingPalette onboardingPalette(bool dark);

// How a new step rises into place: a critically damped spring of 0.24 s, or a 0.1 s ease-out
// with reduced motion (which only fades).
AnimationCurve onboardingStepCurve(bool reduceMotion);
// How far (points) a new step starts below its place.
inline constexpr double onboardingStepRise = 10;

// The keyboard hints of the import step, as written (the keys this program uses).
struct OnboardingHint {
    const char* action;
    const char* keys;
};
inline constexpr std::array<OnboardingHint, 3> onboardingHints{{
    {"open the wonderbar", "Ctrl+L"},
    {"open a result in a new tab", "Shift+↵"},
    {"show or hide the sidebar", "Ctrl+S"},
}};

// The first-run walk-through laid over the first window: its steps, the name and icon being
// edited for the window's profile, the sheets, and what continuing and finishing write. It
// keeps only the view's state; every other value lives in the window's model.
class OnboardingFlow {
public:
    // What the walk-through does to the window's bars.
    struct Hooks {
        // Takes the address and find bars away while the walk-through shows.
        std::function<void()> hideBars;
        // Opens the address bar on an empty field once the walk-through is done.
        std::function<void()> openAddressBar;
    };

    OnboardingFlow(WindowContext& window, Hooks hooks, int step = 0);

    int step() const { return step_; }
    const std::string& name() const { return name_; }
    const std::string& icon() const { return icon_; }
    bool previewDark() const { return previewDark_; }
    bool importVisible() const { return importVisible_; }
    bool appearanceVisible() const { return appearanceVisible_; }
    const std::optional<AppearancePreviewOption>& appearanceDemo() const { return appearanceDemo_; }

    void setName(std::string name);
    void setIcon(std::string icon);
    void setPreviewDark(bool dark);
    void setImportVisible(bool visible);
    void setAppearanceVisible(bool visible);
    void setAppearanceDemo(std::optional<AppearancePreviewOption> option);

    // The view came on screen in the given colour scheme: the profile's name and icon, the
    // preview's scheme, "not completed yet" when the preference is unset, and no address or
    // find bar over it.
    void prepare(bool dark);
    // The window shows another profile: its name and icon replace what was typed.
    void reloadProfile();

    // Why the typed name can't be stored; none when it can.
    std::optional<std::string> nameProblem() const;
    // The custom search template can't make a search address for "mirl".
    bool searchTemplateUnusable() const;
    bool primaryEnabled() const;

    enum class Advance { refused, moved, finished };
    // The primary button: stores the name and icon on step 0, moves on, and on the last step
    // finishes. A step whose button is disabled changes nothing.
    Advance advance();
    // "back": one step back; nothing on the first.
    bool goBack();

    // Any change of the view state above.
    sigc::signal<void()> changed;

private:
    void finish();

    WindowContext& window_;
    Hooks hooks_;
    int step_ = 0;
    std::string name_ = "personal";
    std::string icon_ = "🌱";
    bool previewDark_ = false;
    bool importVisible_ = false;
    bool appearanceVisible_ = false;
    std::optional<AppearancePreviewOption> appearanceDemo_;
};

// The alternate search that finishing the onboarding leaves: on as far as the AI features are,
// answered automatically, keeping a previous setting's shortcut and template.
BrowserPreferences onboardingFinishedPreferences(BrowserPreferences preferences);

// ---- the search, privacy and intelligence step ----

// The engines of the "search engine" pop-up, in order.
const std::vector<SearchEngine>& onboardingSearchEngines();
// The answer providers offered: "automatic" (none), then ChatGPT and Claude.
struct OnboardingProviderItem {
    std::optional<AIProvider> provider;
    const char* title;
};
const std::vector<OnboardingProviderItem>& onboardingProviderItems();
// The line under the provider picker.
std::string onboardingProviderExplanation(const BrowserPreferences& preferences);

// The step's writes, each at once into the window's model.
namespace OnboardingChoices {
void setSearchEngine(WindowContext& window, SearchEngine engine);
void setCustomTemplate(WindowContext& window, const std::string& text);
void setSuggestions(WindowContext& window, bool on);
void setBlocker(WindowContext& window, bool on);
void setRestoreSession(WindowContext& window, bool on);
void setIntelligence(WindowContext& window, bool on);
void setProvider(WindowContext& window, std::optional<AIProvider> provider);
// The profile step's switches.
void setTintWonderbar(WindowContext& window, bool on);
}  // namespace OnboardingChoices

}  // namespace mirl
