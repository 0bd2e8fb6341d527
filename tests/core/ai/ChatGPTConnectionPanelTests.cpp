/*
 * Checks how the connection panel and the model picker are derived from plain account state. Each
 * test fills in a state or a list of models, asks for the resulting panel or picker, and compares
 * titles, visible rows and enabled flags. Nothing is kept between calls, so every row of a table
 * stands alone. The account flags, the error text and the model data together decide what is
 * shown.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatGPTConnectionPanel.h"
#include "core/ai/ChatGPTFailures.h"

namespace mirl {
namespace {

TEST(ChatGPTConnectionPanelTests, ThePanelFollowsTheAccountsState) {
    struct Case {
        const char* name;
        // The braced values fill the fields in order: connected, connecting, disconnecting,
        // account name, error, model count, and whether models are being checked. Values left out
        // keep their defaults, so adding or moving a field changes what these rows mean.
        ChatGPTConnectionState state;
        bool rows;
        bool progress;
        const char* connect;
        // Signing in leaves the button enabled; signing out is what disables it.
        bool connectEnabled;
        // The count hides while models are being checked, even with 3 already known. The word
        // stays "models" for a count of 1.
        std::optional<std::string> count;
        // The usage link goes with an error of a signed-out account; the same error with an
        // account signed in shows no link.
        bool errorLink;
    };
    const Case cases[] = {
        {"signed out", {}, false, false, "Continue with ChatGPT", true, std::nullopt, false},
        {"signing in", {false, true}, false, true, "Continue with ChatGPT", true, std::nullopt, false},
        {"signed in",
         {true, false, false, "a@b.c", std::nullopt, 7},
         true,
         false,
         "reconnect with ChatGPT",
         true,
         "7 models",
         false},
        {"one model",
         {true, false, false, std::nullopt, std::nullopt, 1},
         true,
         false,
         "reconnect with ChatGPT",
         true,
         "1 models",
         false},
        {"checking",
         {true, false, false, std::nullopt, std::nullopt, 3, true},
         true,
         false,
         "reconnect with ChatGPT",
         true,
         std::nullopt,
         false},
        {"signing out",
         {true, false, true},
         true,
         false,
         "reconnect with ChatGPT",
         false,
         std::nullopt,
         false},
        {"error signed out",
         {false, false, false, std::nullopt, "it failed"},
         false,
         false,
         "Continue with ChatGPT",
         true,
         std::nullopt,
         true},
        {"error signed in",
         {true, false, false, std::nullopt, "it failed"},
         true,
         false,
         "reconnect with ChatGPT",
         true,
         std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        auto panel = chatGPTConnectionPanel(c.state);
        EXPECT_EQ(panel.accountRows, c.rows) << c.name;
        // The invitation and the account rows exclude each other, so one expected value covers
        // both.
        EXPECT_EQ(panel.invitation, !c.rows) << c.name;
        EXPECT_EQ(panel.progressRow, c.progress) << c.name;
        EXPECT_EQ(panel.connectTitle, c.connect) << c.name;
        EXPECT_EQ(panel.connectEnabled, c.connectEnabled) << c.name;
        EXPECT_EQ(panel.modelCount, c.count) << c.name;
        EXPECT_EQ(panel.errorUsageLink, c.errorLink) << c.name;
        EXPECT_EQ(panel.disconnectBusy, c.state.disconnecting) << c.name;
    }
    // An account without a name falls back to a general label.
    EXPECT_EQ(chatGPTConnectionPanel({true}).accountName, "ChatGPT account");
    EXPECT_EQ(chatGPTConnectionPanel({true, false, false, "me@example.com"}).accountName, "me@example.com");
}

}  // namespace
}  // namespace mirl

namespace mirl {
namespace {

TEST(ChatGPTConnectionPanelTests, ThePlanNoticeShowsOnlyForASettledSignedInAccount) {
    struct Case {
        const char* name;
        bool connected, connecting, disconnecting, notice;
        bool shown;
    };
    // Starting from the first row, each later row spoils a condition: the notice was dismissed, no
    // account is connected, or a sign-in or sign-out is under way. Reconnecting hides the notice
    // although the account is still connected.
    const Case cases[] = {
        {"signed in", true, false, false, true, true},    {"dismissed", true, false, false, false, false},
        {"signed out", false, false, false, true, false}, {"connecting", false, true, false, true, false},
        {"reconnecting", true, true, false, true, false}, {"signing out", true, false, true, true, false},
    };
    for (const auto& c : cases) {
        ChatGPTConnectionState state;
        state.connected = c.connected;
        state.connecting = c.connecting;
        state.disconnecting = c.disconnecting;
        state.showPlanWelcome = c.notice;
        EXPECT_EQ(chatGPTConnectionPanel(state).planWelcome, c.shown) << c.name;
    }
}

// While the service refuses the connection's tokens the account stays signed in, but the panel
// no longer says answers use the plan, nor raises the plan notice; it offers to reconnect.
TEST(ChatGPTConnectionPanelTests, AnExpiredConnectionIsNotCalledThePlan) {
    struct Case {
        const char* name;
        bool connected;
        // The panel knows an expired connection by this text, with no flag of its own, so another
        // error leaves the caption and the notice as they were.
        std::optional<std::string> error;
        // The expired caption needs a connected account as well as the message: signed out, the
        // same error gives the usual caption.
        const char* caption;
        bool notice;
    };
    const Case cases[] = {
        {"signed in", true, std::nullopt, "using ChatGPT plan", true},
        {"another error", true, "ChatGPT is temporarily unavailable. retry this response shortly.",
         "using ChatGPT plan", true},
        {"expired", true, chatGPTConnectionExpiredMessage, "connection expired", false},
        {"expired, signed out", false, chatGPTConnectionExpiredMessage, "using ChatGPT plan", false},
    };
    for (const auto& c : cases) {
        ChatGPTConnectionState state;
        state.connected = c.connected;
        state.error = c.error;
        // Asked for in every row, so a missing notice comes from the account's state and not from
        // a dismissal.
        state.showPlanWelcome = true;
        const auto panel = chatGPTConnectionPanel(state);
        EXPECT_EQ(panel.planCaption, c.caption) << c.name;
        EXPECT_EQ(panel.planWelcome, c.notice) << c.name;
        // The error is passed on unchanged, even when the caption already says that the connection
        // expired.
        EXPECT_EQ(panel.error, c.error) << c.name;
        if (c.connected) {
            EXPECT_EQ(panel.connectTitle, "reconnect with ChatGPT") << c.name;
        }
    }
    EXPECT_TRUE(chatGPTConnectionExpired(std::string(chatGPTConnectionExpiredMessage)));
    // No error and an unrelated error both count as not expired.
    EXPECT_FALSE(chatGPTConnectionExpired(std::nullopt));
    EXPECT_FALSE(chatGPTConnectionExpired(std::string("offline")));
}

TEST(ChatGPTConnectionPanelTests, TheModelPickerShowsTheSelectionAndOffersAnUnlistedOneFirst) {
    const std::vector<ChatModel> listed{{"gpt-5", "GPT-5", true, {}},
                                        {"gpt-5-mini", "GPT-5 mini", false, {}}};
    using Choices = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::vector<ChatModel> models;
        std::optional<std::string> selected;
        bool checking, disconnecting;
        std::string title;
        Choices choices;
        bool enabled;
    };
    // A selection that isn't listed, such as "o3", is put first and shown by its ID, since no
    // display name is known; a listed one keeps its place. Signing out disables the picker but
    // keeps its title and choices. With no models the picker is disabled, and the title tells
    // loading from having nothing to choose. With models and no selection it stays enabled, so
    // that a choice can be made.
    const Case cases[] = {
        {listed,
         "gpt-5-mini",
         false,
         false,
         "GPT-5 mini",
         {{"gpt-5", "GPT-5"}, {"gpt-5-mini", "GPT-5 mini"}},
         true},
        {listed,
         "o3",
         false,
         false,
         "o3",
         {{"o3", "o3"}, {"gpt-5", "GPT-5"}, {"gpt-5-mini", "GPT-5 mini"}},
         true},
        {listed, "gpt-5", false, true, "GPT-5", {{"gpt-5", "GPT-5"}, {"gpt-5-mini", "GPT-5 mini"}}, false},
        {{}, std::nullopt, true, false, "loading models…", {}, false},
        {{}, std::nullopt, false, false, "choose a model", {}, false},
        {listed,
         std::nullopt,
         false,
         false,
         "choose a model",
         {{"gpt-5", "GPT-5"}, {"gpt-5-mini", "GPT-5 mini"}},
         true},
    };
    for (const auto& c : cases) {
        const ChatModelPickerState picker =
            chatModelPicker(c.models, c.selected, c.checking, c.disconnecting);
        EXPECT_EQ(picker.title, c.title);
        // The order counts too: the choices are compared as a list of ID and name pairs.
        EXPECT_EQ(picker.choices, c.choices) << c.title;
        EXPECT_EQ(picker.enabled, c.enabled) << c.title;
    }
}

}  // namespace
}  // namespace mirl
