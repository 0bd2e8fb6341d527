/*
 * Drives the walk-through as a small step machine over the window's model. The typed name and icon
 * live in the flow until advance leaves step 0 and writes them to the selected profile; leaving
 * the last step runs finish, which writes the preferences and hides the walk-through. prepare has
 * to run before the first advance, or the built-in name and icon would be stored in place of the
 * profile's own. The OnboardingChoices functions write straight to the window or its application
 * and don't emit the flow's changed signal.
 */
#include "core/onboarding/OnboardingFlow.h"

#include <algorithm>

#include "core/base/UrlValue.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/Profile.h"
#include "core/onboarding/OnboardingProfileName.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"

namespace mirl {

namespace {

// One row for each step. Raising onboardingStepCount without adding a row would leave null texts
// at the end.
const std::array<OnboardingStepText, onboardingStepCount> stepTexts{{
    {"create your profile", "profiles keep bookmarks, history, and website data separate.", "continue"},
    {"bring your browsing", "bring over your bookmarks and tabs, or start fresh.", "continue"},
    {"search and privacy", "choose how you search and what mirl remembers. you can change these later.",
     "start browsing"},
}};

}  // namespace

// Pulls a step into range: -1 becomes 0 and 7 becomes 2.
int clampOnboardingStep(int step) { return std::clamp(step, 0, onboardingStepCount - 1); }

const OnboardingStepText& onboardingStepText(int step) { return stepTexts[clampOnboardingStep(step)]; }

// Steps count from 0 but are shown from 1. The total is fixed text, so it has to change together
// with onboardingStepCount.
std::string onboardingStepLabel(int step) { return "step " + std::to_string(step + 1) + " of 3"; }

OnboardingPalette onboardingPalette(bool dark) {
    if (dark) return {{0.96, 0.925, 0.85, 1}, {0.12, 0.115, 0.10, 1}};
    return {{0.22, 0.18, 0.14, 1}, {0.98, 0.957, 0.91, 1}};
}

AnimationCurve onboardingStepCurve(bool reduceMotion) {
    return reduceMotion ? AnimationCurve::easeOut(0.1) : AnimationCurve::spring(0.24, 1.0);
}

// The window is held by reference and has to outlive the flow. The clamped step is a valid
// starting point for advance and goBack.
OnboardingFlow::OnboardingFlow(WindowContext& window, Hooks hooks, int step)
    : window_(window), hooks_(std::move(hooks)), step_(clampOnboardingStep(step)) {}

// An equal value emits nothing, so a view that writes the same text back while handling changed
// doesn't start a loop. The new value is in place before the signal goes out. The other setters
// follow the same pattern.
void OnboardingFlow::setName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    changed.emit();
}

void OnboardingFlow::setIcon(std::string icon) {
    if (icon == icon_) return;
    icon_ = std::move(icon);
    changed.emit();
}

void OnboardingFlow::setPreviewDark(bool dark) {
    if (dark == previewDark_) return;
    previewDark_ = dark;
    changed.emit();
}

void OnboardingFlow::setImportVisible(bool visible) {
    if (visible == importVisible_) return;
    importVisible_ = visible;
    changed.emit();
}

void OnboardingFlow::setAppearanceVisible(bool visible) {
    if (visible == appearanceVisible_) return;
    appearanceVisible_ = visible;
    changed.emit();
}

void OnboardingFlow::setAppearanceDemo(std::optional<AppearancePreviewOption> option) {
    if (option == appearanceDemo_) return;
    appearanceDemo_ = option;
    changed.emit();
}

// Unlike the setters, emits even when nothing differs. The step stays where it is.
void OnboardingFlow::reloadProfile() {
    const Profile& profile = window_.selectedProfileRecord();
    name_ = profile.name;
    icon_ = profile.emoji;
    changed.emit();
}

void OnboardingFlow::prepare(bool dark) {
    const Profile& profile = window_.selectedProfileRecord();
    name_ = profile.name;
    icon_ = profile.emoji;
    previewDark_ = dark;
    if (!window_.preferences().onboardingCompleted) {
        // Until the user finishes, every start shows the onboarding again.
        auto preferences = window_.preferences();
        preferences.onboardingCompleted = false;
        window_.setPreferences(std::move(preferences));
    }
    // A hook may be left empty, and calling an empty std::function throws. The signal comes after
    // it, once the name, icon and scheme are all set.
    if (hooks_.hideBars) hooks_.hideBars();
    changed.emit();
}

// Collects the profiles afresh on every call, so the answer follows profiles added or renamed
// meanwhile.
std::optional<std::string> OnboardingFlow::nameProblem() const {
    std::vector<std::pair<Uuid, std::string>> profiles;
    for (const auto& profile : window_.application.profiles.get())
        profiles.emplace_back(profile.id, profile.name);
    return onboardingNameProblem(name_, profiles, window_.selectedProfileID.get());
}

bool OnboardingFlow::searchTemplateUnusable() const {
    const auto preferences = window_.preferences();
    // "mirl" serves as a sample query. Only the custom engine is tested, so a broken template left
    // over from an earlier choice doesn't block the last step while another engine is selected.
    return preferences.effectiveSearchEngine() == SearchEngine::custom &&
           !searchURL(preferences.effectiveSearchEngine(), "mirl", preferences.customSearchTemplate);
}

// Step 1 has nothing to check and can always be left.
bool OnboardingFlow::primaryEnabled() const {
    if (step_ == 0) return !nameProblem();
    if (step_ == 2) return !searchTemplateUnusable();
    return true;
}

OnboardingFlow::Advance OnboardingFlow::advance() {
    if (!primaryEnabled()) return Advance::refused;
    if (step_ == 0) {
        // The trimmed and shortened name is stored, while name_ keeps the text as typed. Both
        // values are copied before updateProfile, so they stay the same even if a handler of that
        // change calls reloadProfile.
        const std::string candidate = onboardingNameCandidate(name_);
        const std::string icon = icon_;
        window_.updateProfile(window_.selectedProfileID.get(), [&](Profile& profile) {
            profile.name = candidate;
            profile.emoji = icon;
        });
        window_.scheduleSave();
    }
    // On the last step the number isn't raised and changed isn't emitted here; the walk-through
    // ends through finish instead.
    if (step_ == onboardingStepCount - 1) {
        finish();
        return Advance::finished;
    }
    ++step_;
    changed.emit();
    return Advance::moved;
}

// Undoes no writes: a name stored on leaving step 0 stays in the profile, and advancing from there
// again stores it anew.
bool OnboardingFlow::goBack() {
    if (step_ == 0) return false;
    --step_;
    changed.emit();
    return true;
}

BrowserPreferences onboardingFinishedPreferences(BrowserPreferences preferences) {
    // Starts from a fresh value and carries over just the shortcut and template. A redirect that
    // was switched off therefore comes back on when the AI features are on, and a chosen provider
    // returns to automatic.
    SearchRedirect redirect;
    if (preferences.alternateSearch) {
        redirect.shortcut = preferences.alternateSearch->shortcut;
        redirect.customTemplate = preferences.alternateSearch->customTemplate;
    } else {
        redirect.shortcut = SearchRedirect::Shortcut::commandReturn;
        redirect.customTemplate = queryTemplate(SearchEngine::google, std::nullopt);
    }
    redirect.enabled = preferences.effectiveAiFeaturesEnabled();
    redirect.provider = SearchRedirect::Provider::automatic;
    preferences.alternateSearch = std::move(redirect);
    return preferences;
}

void OnboardingFlow::finish() {
    // Each write goes through the whole preferences, so their change handling runs each time.
    window_.setPreferences(onboardingFinishedPreferences(window_.preferences()));
    // Read again after the first write, so that whatever its change handling altered isn't
    // overwritten with an older copy.
    auto preferences = window_.preferences();
    preferences.onboardingCompleted = true;
    window_.setPreferences(std::move(preferences));
    // Hidden only after completion is recorded, and before the address bar opens.
    window_.application.onboardingVisible = false;
    window_.scheduleSave();
    if (hooks_.openAddressBar) hooks_.openAddressBar();
}

// ---- the search, privacy and intelligence step ----

const std::vector<SearchEngine>& onboardingSearchEngines() { return searchEngineChoices(); }

const std::vector<OnboardingProviderItem>& onboardingProviderItems() {
    // No on-device model answers here, so it is never offered.
    static const std::vector<OnboardingProviderItem> items{
        {std::nullopt, "automatic"}, {AIProvider::chatgpt, "ChatGPT"}, {AIProvider::claude, "Claude"}};
    return items;
}

std::string onboardingProviderExplanation(const BrowserPreferences& preferences) {
    // Tested first, because with the features off the choice of provider has no bearing on the
    // text.
    if (preferences.aiFeaturesEnabled == false)
        return "intelligence features are off. your regular search engine still works.";
    // Has to come before the provider is dereferenced below.
    if (!preferences.aiProvider) return "automatic uses your ChatGPT connection.";
    // These two aren't among the offered items, but a stored preference can still hold them.
    if (*preferences.aiProvider == AIProvider::onDevice ||
        *preferences.aiProvider == AIProvider::privateCloud)
        return "on-device intelligence isn’t available on this computer.";
    return "intelligence is optional and only runs when you ask. connect ChatGPT or Claude later in "
           "intelligence "
           "settings.";
}

namespace OnboardingChoices {

void setSearchEngine(WindowContext& window, SearchEngine engine) {
    writePreference(window, [engine](BrowserPreferences& p) { p.searchEngine = engine; });
}

// Stores the text unchecked, even half typed; searchTemplateUnusable judges it and keeps the last
// step from finishing.
void setCustomTemplate(WindowContext& window, const std::string& text) {
    writePreference(window, [&text](BrowserPreferences& p) { p.customSearchTemplate = text; });
}

void setSuggestions(WindowContext& window, bool on) {
    // Reaches the file with the next save of anything else.
    auto preferences = window.preferences();
    preferences.googleSuggestions = on;
    window.setPreferences(std::move(preferences));
}

// Belongs to the selected profile, not to the preferences. The content rules are reloaded last,
// when the profile already has the new value.
void setBlocker(WindowContext& window, bool on) {
    window.updateProfile(window.selectedProfileID.get(),
                         [on](Profile& profile) { profile.blockerEnabled = on; });
    window.scheduleSave();
    window.reloadContentRules();
}

void setRestoreSession(WindowContext& window, bool on) {
    writePreference(window, [on](BrowserPreferences& p) { p.restoreSession = on; });
}

void setIntelligence(WindowContext& window, bool on) { window.application.setAIFeaturesEnabled(on); }

// Sets the general and the quick-search provider alike, an empty one meaning automatic. The
// preferences are read again between the two writes so that the second keeps whatever the first
// one's handling changed, and one save covers both.
void setProvider(WindowContext& window, std::optional<AIProvider> provider) {
    auto preferences = window.preferences();
    preferences.aiProvider = provider;
    window.setPreferences(preferences);
    preferences = window.preferences();
    preferences.quickSearchProvider = provider;
    window.setPreferences(std::move(preferences));
    window.scheduleSave();
}

void setTintWonderbar(WindowContext& window, bool on) {
    writePreference(window, [on](BrowserPreferences& p) { p.tintWonderbar = on; });
}

}  // namespace OnboardingChoices

}  // namespace mirl
