/*
 * Runs the three steps of the walk-through against a test window and its preferences. An
 * OnboardingFlow holds the typed name and icon itself, fills them from the profile in prepare()
 * and stores them when it leaves the first step. OnboardingChoices writes straight to the
 * preferences or the profile, and the flow judges its button by what is stored there. The
 * advance() from the last step finishes the preferences, hides the walk-through and opens the
 * address bar through a hook.
 */
#include <gtest/gtest.h>

#include "core/onboarding/OnboardingFlow.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace {

// The tests count on the window starting with the profile first, while second plays the other
// profile whose name can collide.
class OnboardingFlowTest : public test::WindowTest {
protected:
    // Finishing is checked by this turning false, so it has to start as true.
    OnboardingFlowTest() { app.onboardingVisible = true; }
    // Wired to the window as its view wires it.
    OnboardingFlow::Hooks hooks() {
        // The first hook clears overlays when the walk-through comes on screen, the second opens
        // the address bar at the end, empty and for the current tab. Both capture the fixture, so
        // a flow must not outlive it.
        return {[this] {
                    window->omnibar.visible.setIfChanged(false);
                    window->find.visible.setIfChanged(false);
                },
                [this] { window->showOmnibar(false, std::string()); }};
    }
    // Dereferences without a check, so the id must belong to a profile the app knows.
    const Profile& profile(const Uuid& id) { return *app.profile(id); }
};

TEST_F(OnboardingFlowTest, ComingOnScreenLoadsTheProfileAndMarksTheRunUnfinished) {
    window->updateProfile(first, [](Profile& p) {
        p.name = "home";
        p.emoji = "🏠";
    });
    // The address bar and the find bar are opened first, so that prepare() closing them can be
    // seen.
    window->showOmnibar(false, std::string("typed"));
    window->find.visible = true;
    OnboardingFlow flow(*window, hooks(), 7);
    EXPECT_EQ(flow.step(), 2) << "a starting step past the last is clamped";
    // The profile is already called "home", yet the flow still shows its default name and icon:
    // the constructor does not read the profile, prepare() does.
    EXPECT_EQ(flow.name(), "personal");
    EXPECT_EQ(flow.icon(), "🌱");
    // The preference is optional and must be unset here. The later comparison with false holds
    // only for a stored value, which proves that prepare() wrote it.
    ASSERT_FALSE(app.preferences().onboardingCompleted);
    flow.prepare(true);
    EXPECT_EQ(flow.name(), "home");
    EXPECT_EQ(flow.icon(), "🏠");
    EXPECT_TRUE(flow.previewDark());
    EXPECT_EQ(app.preferences().onboardingCompleted, false);
    EXPECT_FALSE(window->omnibar.visible.get());
    EXPECT_FALSE(window->find.visible.get());

    // Shown again after it was completed, the walk-through leaves it completed.
    setPreferences([](BrowserPreferences& p) { p.onboardingCompleted = true; });
    OnboardingFlow again(*window, hooks());
    again.prepare(false);
    EXPECT_EQ(app.preferences().onboardingCompleted, true);
    EXPECT_FALSE(again.previewDark());
}

TEST_F(OnboardingFlowTest, ContinuingFromTheProfileStepStoresTheCheckedNameAndIcon) {
    // Gives the other profile an accented name, so that " cafe " collides with it once trimmed and
    // compared without accents and case.
    window->updateProfile(second, [](Profile& p) { p.name = "Café"; });
    OnboardingFlow flow(*window, hooks());
    flow.prepare(false);
    struct Case {
        const char* what;
        std::string typed;
        bool moves;
    };
    const Case refused[] = {{"spaces only", "  \n ", false},
                            {"another's name, case and accents aside", " cafe ", false}};
    for (const auto& c : refused) {
        flow.setName(c.typed);
        EXPECT_FALSE(flow.primaryEnabled()) << c.what;
        EXPECT_EQ(flow.advance(), OnboardingFlow::Advance::refused) << c.what;
        EXPECT_EQ(flow.step(), 0) << c.what;
        EXPECT_NE(profile(first).name, c.typed) << c.what;
    }
    // Of these 53 characters the outer spaces go first and the cut to 40 comes after, leaving 40
    // letters. Cutting first would keep the two leading spaces and leave only 38.
    flow.setName("  " + std::string(50, 'z') + " ");
    flow.setIcon("🌊");
    ASSERT_EQ(flow.advance(), OnboardingFlow::Advance::moved);
    EXPECT_EQ(flow.step(), 1);
    EXPECT_EQ(profile(first).name, std::string(40, 'z'));
    EXPECT_EQ(profile(first).emoji, "🌊");
    EXPECT_TRUE(flow.goBack());
    EXPECT_EQ(flow.step(), 0);
    EXPECT_FALSE(flow.goBack()) << "no step before the first";
    EXPECT_EQ(flow.name(), "  " + std::string(50, 'z') + " ") << "what was typed stays while moving";
}

TEST_F(OnboardingFlowTest, AnotherProfileInTheWindowReplacesTheTypedName) {
    OnboardingFlow flow(*window, hooks());
    flow.prepare(false);
    flow.setName("typed");
    window->updateProfile(second, [](Profile& p) {
        p.name = "work";
        p.emoji = "💼";
    });
    window->selectedProfileID = second;
    // Reads the name and icon of the profile now selected and drops what was typed, so a name
    // meant for one profile does not carry over to another.
    flow.reloadProfile();
    EXPECT_EQ(flow.name(), "work");
    EXPECT_EQ(flow.icon(), "💼");
    EXPECT_FALSE(flow.nameProblem()) << "the selected profile's own name is never taken";
}

TEST_F(OnboardingFlowTest, AnUnusableCustomTemplateHoldsTheLastStep) {
    // Starts right on the last step, where the search template decides whether the button works.
    OnboardingFlow flow(*window, hooks(), 2);
    EXPECT_TRUE(flow.primaryEnabled());
    OnboardingChoices::setSearchEngine(*window, SearchEngine::custom);
    struct Case {
        const char* typed;
        bool usable;
    };
    // The usable template has https, one {query} and that outside the host. Each of the others
    // breaks one of these conditions or is empty.
    const Case cases[] = {
        {"", false},
        {"https://find.example/?q={query}", true},
        {"https://find.example/?q={query}&again={query}", false},
        {"http://find.example/?q={query}", false},
        {"https://{query}.example/", false},
    };
    for (const auto& c : cases) {
        OnboardingChoices::setCustomTemplate(*window, c.typed);
        EXPECT_EQ(app.preferences().customSearchTemplate, std::string(c.typed))
            << "stored anyway: " << c.typed;
        EXPECT_EQ(flow.primaryEnabled(), c.usable) << c.typed;
        EXPECT_EQ(flow.searchTemplateUnusable(), !c.usable) << c.typed;
    }
    // The last case left an unusable template in the preferences, and that is what refuses this
    // step.
    EXPECT_EQ(flow.advance(), OnboardingFlow::Advance::refused);
    EXPECT_TRUE(app.onboardingVisible.get());
    OnboardingChoices::setSearchEngine(*window, SearchEngine::duckduckgo);
    EXPECT_TRUE(flow.primaryEnabled()) << "a built-in engine needs no template";
}

TEST_F(OnboardingFlowTest, FinishingLeavesAnAutomaticAlternateSearchAndOpensTheAddressBar) {
    struct Case {
        const char* what;
        std::optional<bool> aiFeatures;
        std::optional<SearchRedirect> previous;
        bool enabled;
        SearchRedirect::Shortcut shortcut;
        std::string customTemplate;
    };
    // All four values differ from what a missing setting leads to with the features unset, so a
    // kept value can be told from a fresh one.
    SearchRedirect previous;
    previous.enabled = false;
    previous.provider = SearchRedirect::Provider::bing;
    previous.shortcut = SearchRedirect::Shortcut::optionReturn;
    previous.customTemplate = "https://mine.example/?s={query}";
    const std::string google = queryTemplate(SearchEngine::google, std::nullopt);
    // Whether the search is enabled follows the intelligence features, where unset counts as on.
    // The provider becomes automatic in each case: the previous setting goes in disabled and with
    // bing, and comes out enabled and automatic with only its shortcut and template kept.
    const Case cases[] = {
        {"no setting, features unset", std::nullopt, std::nullopt, true,
         SearchRedirect::Shortcut::commandReturn, google},
        {"no setting, features off", false, std::nullopt, false, SearchRedirect::Shortcut::commandReturn,
         google},
        {"a previous setting keeps its keys and template", true, previous, true,
         SearchRedirect::Shortcut::optionReturn, previous.customTemplate},
    };
    for (const auto& c : cases) {
        BrowserPreferences preferences;
        preferences.aiFeaturesEnabled = c.aiFeatures;
        preferences.alternateSearch = c.previous;
        auto finished = onboardingFinishedPreferences(preferences).alternateSearch;
        ASSERT_TRUE(finished) << c.what;
        EXPECT_EQ(finished->enabled, c.enabled) << c.what;
        EXPECT_EQ(finished->provider, SearchRedirect::Provider::automatic) << c.what;
        EXPECT_EQ(finished->shortcut, c.shortcut) << c.what;
        EXPECT_EQ(finished->customTemplate, c.customTemplate) << c.what;
    }

    OnboardingFlow flow(*window, hooks());
    flow.prepare(false);
    // Without a given step the flow starts at 0, so two moves lead to step 2 and the third call
    // finishes.
    ASSERT_EQ(flow.advance(), OnboardingFlow::Advance::moved);
    ASSERT_EQ(flow.advance(), OnboardingFlow::Advance::moved);
    EXPECT_EQ(flow.advance(), OnboardingFlow::Advance::finished);
    EXPECT_EQ(app.preferences().onboardingCompleted, true);
    ASSERT_TRUE(app.preferences().alternateSearch);
    EXPECT_EQ(app.preferences().alternateSearch->provider, SearchRedirect::Provider::automatic);
    EXPECT_FALSE(app.onboardingVisible.get());
    EXPECT_TRUE(window->omnibar.visible.get());
    EXPECT_EQ(window->omnibar.editing.query.get(), "");
    EXPECT_FALSE(window->omnibar.createsTab.get());
}

TEST_F(OnboardingFlowTest, TheIntelligenceChoicesStoreOnlyThePreferences) {
    // One choice sets the provider for both the intelligence features and the quick search, and
    // nullopt clears both.
    OnboardingChoices::setProvider(*window, AIProvider::claude);
    EXPECT_EQ(app.preferences().aiProvider, AIProvider::claude);
    EXPECT_EQ(app.preferences().quickSearchProvider, AIProvider::claude);
    OnboardingChoices::setProvider(*window, std::nullopt);
    EXPECT_FALSE(app.preferences().aiProvider);
    EXPECT_FALSE(app.preferences().quickSearchProvider);

    struct Case {
        const char* what;
        std::optional<bool> features;
        std::optional<AIProvider> provider;
        const char* text;
    };
    // Features switched off win over any chosen provider. In the second case both are unset, which
    // reads as on and automatic.
    const Case cases[] = {
        {"off, whatever the provider", false, AIProvider::chatgpt,
         "intelligence features are off. your regular search engine still works."},
        {"automatic", std::nullopt, std::nullopt, "automatic uses your ChatGPT connection."},
        {"a provider", true, AIProvider::claude,
         "intelligence is optional and only runs when you ask. connect ChatGPT or Claude later in "
         "intelligence "
         "settings."},
    };
    for (const auto& c : cases) {
        BrowserPreferences preferences;
        preferences.aiFeaturesEnabled = c.features;
        preferences.aiProvider = c.provider;
        EXPECT_EQ(onboardingProviderExplanation(preferences), c.text) << c.what;
    }
    std::vector<std::string> titles;
    // Pins the titles and their order, with automatic first.
    for (const auto& item : onboardingProviderItems()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"automatic", "ChatGPT", "Claude"}));

    setPreferences([](BrowserPreferences& p) {
        SearchRedirect redirect;
        redirect.provider = SearchRedirect::Provider::chatgpt;
        p.alternateSearch = redirect;
    });
    OnboardingChoices::setIntelligence(*window, false);
    EXPECT_EQ(app.preferences().aiFeaturesEnabled, false);
    EXPECT_FALSE(app.preferences().alternateSearch->enabled)
        << "an AI alternate search goes off with the features";
}

TEST_F(OnboardingFlowTest, ThePrivacySwitchesWriteTheirOwnPlaces) {
    // The blocker is kept in the profile, while restoring the session and suggestions are kept in
    // the preferences.
    OnboardingChoices::setBlocker(*window, false);
    EXPECT_FALSE(profile(first).blockerEnabled);
    EXPECT_TRUE(profile(second).blockerEnabled) << "only the window's profile";
    OnboardingChoices::setRestoreSession(*window, true);
    // An unset optional does not equal true, so this passes only if the switch stored its value.
    EXPECT_EQ(app.preferences().restoreSession, true) << "written even where it was the default";
    OnboardingChoices::setSuggestions(*window, true);
    EXPECT_TRUE(app.preferences().googleSuggestions);
}

}  // namespace
}  // namespace mirl
