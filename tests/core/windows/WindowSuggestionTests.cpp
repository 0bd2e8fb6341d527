/*
 * Drives a window's suggestion engine with the text a user would type and checks which
 * destinations it lists. Each step passes the query and the window's suggestion store to the
 * engine, lets pending work finish, and only then reads the list. The second test checks that two
 * windows hand out the same choices store and that deleting a profile drops its entries from it.
 */
#include <gtest/gtest.h>

#include "core/omnibar/SuggestionEngine.h"
#include "core/omnibar/WonderbarChoices.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace std::chrono_literals;

using WindowSuggestions = test::WindowTest;

namespace {

bool shows(const SuggestionEngine& engine, const std::string& destination) {
    for (const auto& row : engine.suggestions.get())
        if (row.destination == destination) return true;
    return false;
}

}  // namespace

TEST_F(WindowSuggestions, OpenTabsAndNewVisitsReachTheAddressBar) {
    auto tabs = showPages(2);
    auto& engine = window->suggestionEngine();
    window->showOmnibar(false, "");
    engine.update("example.com/1", window->suggestionStore());
    env.settle();
    EXPECT_TRUE(shows(engine, "https://example.com/1")) << "an open tab of the window is offered";

    engine.update("zebra", window->suggestionStore());
    env.settle();
    EXPECT_FALSE(shows(engine, "https://zebra.example/"));
    // A visit recorded while the bar is open is found at the next keystroke.
    app.updateProfile(first, [](Profile& p) {
        Visit visit;
        visit.title = "Zebra";
        visit.address = "https://zebra.example/";
        p.history.insert(p.history.begin(), visit);
    });
    env.settle();
    // The same query is sent again because a list is built per update; the new visit is looked for
    // only after this one.
    engine.update("zebra", window->suggestionStore());
    env.settle();
    EXPECT_TRUE(shows(engine, "https://zebra.example/"));

    window->dismissOmnibar();
    EXPECT_EQ(engine.currentStore(), nullptr) << "a closed address bar lets go of the window";
}

TEST_F(WindowSuggestions, EveryWindowSharesOneChoicesStoreThatForgetsDeletedProfiles) {
    auto other = app.openWindow(std::nullopt, std::nullopt, false);
    EXPECT_EQ(&window->application.wonderbarChoices(), &other->application.wonderbarChoices());
    auto& choices = app.wonderbarChoices();
    choices.record(second, "news", "https://news.example/");
    // Both entries share query and destination, so only the profile can tell which one survived.
    choices.record(first, "news", "https://news.example/");
    bool done = false;
    app.deleteProfile(second, [&](std::exception_ptr) { done = true; });
    env.settle();
    ASSERT_TRUE(done);
    ASSERT_EQ(choices.choices().size(), 1u);
    EXPECT_EQ(choices.choices()[0].profile, first);
}
