/*
 * Checks the decisions behind quitting: how a quit request is answered, and what each button of
 * the alert leads to. Both are run from tables of inputs and expected results, without starting an
 * application. A reply of Later may name an alert, whose wording comes from quitAlert and whose
 * answer is turned into actions by quitAlertOutcome.
 */
#include <gtest/gtest.h>

#include "core/app/QuitChecks.h"

using namespace mirl;

// Several cases also set inputs that belong to later checks, so changing the order of the checks
// changes a result. With downloads active and the warning on, for example, the downloads alert is
// expected and not the confirmation.
TEST(QuitChecks, TheFirstCheckThatAppliesDecides) {
    using Reply = QuitDecision::Reply;
    using K = QuitAlertKind;
    // Inputs a case leaves out keep their defaults, with which a quit goes through at once and
    // saves.
    struct Case {
        const char* name;
        QuitInputs in;
        QuitDecision expected;
    };
    // Expected only when there is a window to show it in; without one the request is still
    // cancelled, but with no text.
    const std::string busy = browsingDataBusyQuitText;
    const Case cases[] = {
        {"plain quit saves", {}, {Reply::Now, true, std::nullopt, std::nullopt}},
        {"update installing beats everything",
         {.updateInstalling = true, .browsingDataBusy = true, .hasWindow = true, .activeDownloads = true,
          .warnBeforeQuitting = true},
         {Reply::Now, true, std::nullopt, std::nullopt}},
        {"busy profile refuses in the window",
         {.browsingDataBusy = true, .hasWindow = true, .activeDownloads = true},
         {Reply::Cancel, false, busy, std::nullopt}},
        {"busy profile without a window refuses silently", {.browsingDataBusy = true},
         {Reply::Cancel, false, std::nullopt, std::nullopt}},
        {"terms not accepted quits without saving or asking",
         {.termsAccepted = false, .activeDownloads = true, .warnBeforeQuitting = true},
         {Reply::Now, false, std::nullopt, std::nullopt}},
        {"no model quits", {.hasModel = false, .activeDownloads = true}, {Reply::Now, false, std::nullopt, std::nullopt}},
        {"downloads ask first, before the confirmation", {.activeDownloads = true, .warnBeforeQuitting = true},
         {Reply::Later, false, std::nullopt, K::Downloads}},
        {"confirmation asks", {.warnBeforeQuitting = true}, {Reply::Later, false, std::nullopt, K::Confirmation}},
        {"an alert on screen answers for a second request", {.activeDownloads = true, .alertVisible = true},
         {Reply::Later, false, std::nullopt, std::nullopt}},
        {"an alert on screen, confirmation", {.warnBeforeQuitting = true, .alertVisible = true},
         {Reply::Later, false, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(decideQuit(c.in), c.expected) << c.name;
}

// A response has no meaning without its kind: First pauses the downloads and quits for one alert,
// but only quits for the other. Third leaves the outcome at its defaults for both.
TEST(QuitChecks, AlertAnswers) {
    using K = QuitAlertKind;
    using R = QuitAlertResponse;
    struct Case {
        K kind;
        R response;
        QuitAlertOutcome expected;
    };
    const Case cases[] = {
        {K::Downloads, R::First, {.quit = true, .pauseDownloads = true}},
        {K::Downloads, R::Second, {.hide = true}},
        {K::Downloads, R::Third, {}},
        {K::Confirmation, R::First, {.quit = true}},
        {K::Confirmation, R::Second, {.quit = true, .stopWarning = true}},
        {K::Confirmation, R::Third, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quitAlertOutcome(c.kind, c.response), c.expected) << static_cast<int>(c.response);

    // The order of the buttons has to match the responses above, which go by position: "always
    // quit" is second, and Second is the answer that also stops the warning.
    auto downloads = quitAlert(K::Downloads);
    EXPECT_EQ(downloads.message, "downloads are still running");
    EXPECT_EQ(downloads.buttons, (std::vector<std::string>{"pause and quit", "keep downloading", "cancel"}));
    auto confirmation = quitAlert(K::Confirmation);
    EXPECT_EQ(confirmation.message, "are you sure you want to quit mirl?");
    EXPECT_EQ(confirmation.informativeText, "you may have unsaved work in your tabs.");
    EXPECT_EQ(confirmation.buttons, (std::vector<std::string>{"quit", "always quit", "cancel"}));
}
