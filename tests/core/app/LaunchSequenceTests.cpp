/*
 * Checks the order in which a launch takes its steps and what it does with addresses that arrive
 * too early. A recorder stands in for the application: its steps log their names, and the two that
 * may finish late, reading the session and accepting the terms, can keep their continuation for
 * the test to call. Each test starts the sequence, lets some events arrive in between, releases
 * what was held and compares the log. The continuations run synchronously, so the results can be
 * checked right after the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/app/LaunchSequence.h"

using namespace mirl;

namespace {

// Records the launch steps in order; the terms gate holds its completion until the test accepts.
struct RecordedLaunch {
    std::vector<std::string> steps;
    bool onboarding = false;
    bool termsAcceptedEarlier = false;
    // Empty until the terms step has run without an earlier acceptance; calling it before that
    // would throw std::bad_function_call.
    std::function<void()> accept;
    bool sessionRead = true;
    std::function<void()> sessionLoaded;
    // Declared last so that the log, flags and callbacks are constructed before the sequence
    // receives steps that use them. Those steps capture this object's address, so a recorder must
    // stay where it was created and must not be copied or moved.
    LaunchSequence sequence{makeSteps()};

    LaunchSequence::Steps makeSteps() {
        LaunchSequence::Steps s;
        // Continues inside the call when the session counts as read; otherwise it parks the
        // continuation, and the launch stands still until the test calls it.
        s.sessionLoaded = [this](std::function<void()> next) {
            if (sessionRead)
                next();
            else
                sessionLoaded = std::move(next);
        };
        s.termsGate = [this](std::function<void()> onAccepted) {
            steps.push_back("terms");
            if (termsAcceptedEarlier)
                onAccepted();
            else
                accept = std::move(onAccepted);
        };
        s.buildMenus = [this] { steps.push_back("menus"); };
        s.onboardingVisible = [this] { return onboarding; };
        // Changes the flag as well as logging, because the sequence reads it back through the
        // query above.
        s.setOnboardingVisible = [this](bool visible) {
            onboarding = visible;
            steps.push_back(visible ? "onboarding on" : "onboarding off");
        };
        // Other programs reach the windows only once the terms are accepted, before any shows.
        s.enableScripting = [this] { steps.push_back("scripting"); };
        s.restoreWindows = [this] { steps.push_back("windows"); };
        // One log entry for a whole batch, with the addresses joined by spaces, so two separate
        // calls could not pass for one.
        s.openAddresses = [this](const std::vector<Url>& urls) {
            std::string batch = "open";
            for (const auto& url : urls) batch += " " + url.absoluteString();
            steps.push_back(batch);
        };
        s.installKeyMonitor = [this] { steps.push_back("keys"); };
        s.showTermsWindow = [this] { steps.push_back("terms window"); };
        s.reopenWindow = [this] { steps.push_back("reopen"); };
        return s;
    }
};

// Each text must parse as an address, since the result is dereferenced unchecked.
std::vector<Url> urls(std::initializer_list<const char*> texts) {
    std::vector<Url> out;
    for (auto text : texts) out.push_back(*Url::parse(text));
    return out;
}

}  // namespace

TEST(LaunchSequence, AddressesQueuedBeforeTheTermsOpenAfterTheWindowsInOneBatchInOrder) {
    RecordedLaunch launch;
    launch.sequence.didFinishLaunching();
    EXPECT_EQ(launch.sequence.state(), LaunchSequence::State::WaitingForTerms);
    launch.sequence.openOrQueue(urls({"https://a.example/", "https://b.example/"}));
    launch.sequence.openOrQueue(urls({"mailto:x@example.com"}));
    // Asking for a window while the terms are open leaves no "reopen" in the log and does not
    // touch the queue, which still holds 2 + 1 = 3 addresses.
    launch.sequence.reopen(false);
    EXPECT_EQ(launch.sequence.pendingAddresses().size(), 3u);

    launch.accept();
    EXPECT_EQ(launch.sequence.state(), LaunchSequence::State::Running);
    EXPECT_TRUE(launch.sequence.pendingAddresses().empty());
    // Once running, an address is opened at once as a batch of its own, so it lands after "keys"
    // and not in the queued batch.
    launch.sequence.openOrQueue(urls({"https://c.example/"}));
    const std::vector<std::string> expected{
        "menus", "terms", "onboarding on", "terms window", "onboarding off", "scripting", "windows",
        "open https://a.example/ https://b.example/ mailto:x@example.com", "keys", "open https://c.example/"};
    EXPECT_EQ(launch.steps, expected);
}

// A session read off the main thread holds back everything of the launch; what arrives
// meanwhile waits like anything that arrives before the terms.
TEST(LaunchSequence, NothingShowsBeforeTheSessionIsRead) {
    RecordedLaunch launch;
    launch.sessionRead = false;
    // With the terms already accepted nothing else can hold the launch, so all remaining steps run
    // inside the single sessionLoaded call below.
    launch.termsAcceptedEarlier = true;
    launch.onboarding = true;
    launch.sequence.didFinishLaunching();
    // The repeated call must not double the launch: the expected log holds each step once.
    launch.sequence.didFinishLaunching();
    launch.sequence.openOrQueue(urls({"https://a.example/"}));
    EXPECT_TRUE(launch.steps.empty());
    EXPECT_EQ(launch.sequence.state(), LaunchSequence::State::Constructing);
    EXPECT_FALSE(launch.sequence.termsAccepted());

    launch.sessionLoaded();
    const std::vector<std::string> expected{"menus", "terms", "scripting", "windows", "open https://a.example/", "keys"};
    EXPECT_EQ(launch.steps, expected);
    EXPECT_TRUE(launch.sequence.termsAccepted());
    EXPECT_TRUE(launch.onboarding);
}

TEST(LaunchSequence, TermsAcceptedEarlierFinishInsideTheLaunchAndKeepTheOnboardingFlag) {
    RecordedLaunch launch;
    launch.termsAcceptedEarlier = true;
    launch.onboarding = true;  // a first run after the terms: the onboarding still shows
    launch.sequence.didFinishLaunching();
    EXPECT_EQ(launch.steps, (std::vector<std::string>{"menus", "terms", "scripting", "windows", "keys"}));
    EXPECT_TRUE(launch.onboarding);

    launch.sequence.reopen(true);
    launch.sequence.reopen(false);
    launch.sequence.didFinishLaunching();  // a second call does nothing
    EXPECT_EQ(launch.steps.back(), "reopen");
    // Five launch steps and one "reopen" make six, so just one of the two reopen calls reached the
    // step and the repeated launch added nothing.
    EXPECT_EQ(launch.steps.size(), 6u);
}

// The onboarding was already showing before the terms were asked for, so acceptance must leave it
// on; in the first test, where it was off beforehand, acceptance turns it off again.
TEST(LaunchSequence, AFirstRunKeepsItsOnboardingAfterTheTerms) {
    RecordedLaunch launch;
    launch.onboarding = true;
    launch.sequence.didFinishLaunching();
    launch.accept();
    EXPECT_TRUE(launch.onboarding);
    launch.accept();  // a second acceptance changes nothing
    EXPECT_EQ(std::count(launch.steps.begin(), launch.steps.end(), "windows"), 1);
}
