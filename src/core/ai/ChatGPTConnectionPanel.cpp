/*
 * Maps an account's state, and separately its model list, to plain values for display. Both
 * builders work from their arguments alone and keep nothing between calls, so a changed state
 * needs a new call. The stored error text also carries the expired state: the panel compares it
 * with one fixed message and changes its caption and welcome notice on a match.
 */
#include "core/ai/ChatGPTConnectionPanel.h"

#include "core/ai/ChatGPTFailures.h"

namespace mirl {

ChatGPTConnectionPanel chatGPTConnectionPanel(const ChatGPTConnectionState& state) {
    ChatGPTConnectionPanel panel;
    panel.accountRows = state.connected;
    panel.invitation = !state.connected;
    panel.accountName = state.email.value_or("ChatGPT account");
    panel.progressRow = state.connecting;
    panel.connectTitle = state.connected ? "reconnect with ChatGPT" : "Continue with ChatGPT";
    panel.connectEnabled = !state.disconnecting;
    panel.disconnectBusy = state.disconnecting;
    panel.disconnectEnabled = !state.connecting;
    panel.refreshBusy = state.checkingModels;
    panel.refreshEnabled = !state.disconnecting;
    if (!state.checkingModels && state.models > 0)
        panel.modelCount = std::to_string(state.models) + " models";
    panel.error = state.error;
    panel.errorUsageLink = state.error && !state.connected;
    // An expired account still counts as connected, so its rows stay and the button offers to
    // reconnect. The same error on a signed-out account leaves the caption alone.
    const bool expired = state.connected && chatGPTConnectionExpired(state.error);
    if (expired) panel.planCaption = chatGPTExpiredCaption;
    panel.planWelcome =
        state.showPlanWelcome && state.connected && !expired && !state.connecting && !state.disconnecting;
    return panel;
}

bool chatGPTConnectionExpired(const std::optional<std::string>& error) {
    // The whole text must match, so code that reports expiry has to store this very constant; an
    // added word would make it an ordinary error.
    return error && *error == chatGPTConnectionExpiredMessage;
}

ChatModelPickerState chatModelPicker(const std::vector<ChatModel>& models,
                                     const std::optional<std::string>& selectedID, bool checkingModels,
                                     bool disconnecting) {
    ChatModelPickerState picker;
    const ChatModel* selected = nullptr;
    // The pointer refers into `models`, and with duplicate ids the last entry supplies the title.
    for (const auto& model : models)
        if (selectedID && model.id == *selectedID) selected = &model;
    if (selected)
        picker.title = selected->name;
    else if (selectedID)
        picker.title = *selectedID;
    else
        picker.title = checkingModels ? "loading models…" : "choose a model";
    // With "a" selected and only "b" and "c" listed, the choices become a, b, c and the title is
    // "a".
    if (selectedID && !selected) picker.choices.emplace_back(*selectedID, *selectedID);
    for (const auto& model : models) picker.choices.emplace_back(model.id, model.name);
    // Tests the listed models, not the choices: a lone unlisted selection is shown but can't be
    // opened.
    picker.enabled = !models.empty() && !disconnecting;
    return picker;
}

}  // namespace mirl
