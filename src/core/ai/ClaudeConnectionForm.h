#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatModel.h"

namespace mirl {

inline constexpr const char* claudeBillingNote =
    "uses Anthropic API billing. your key stays in this computer’s login keyring. questions and approved "
    "page "
    "context are sent to Anthropic when submitted.";

// The rows of the Claude form's model picker.
struct ClaudeModelRow {
    // None for the placeholder, which stands for the current selection.
    std::optional<std::string> id;
    std::string title;
    bool operator==(const ClaudeModelRow&) const = default;
};

struct ClaudeModelPicker {
    std::vector<ClaudeModelRow> rows;
    // The row shown as chosen; none when the selection is not listed.
    std::optional<std::size_t> selected;
    bool enabled = false;
    bool operator==(const ClaudeModelPicker&) const = default;
};

// While no model is listed, one placeholder ("loading models…" or "choose a model") stands for
// the selection and the picker is disabled; otherwise one row per model by its name.
ClaudeModelPicker claudeModelPicker(const std::vector<ChatModel>& models, bool checkingModels,
                                    const std::optional<std::string>& selectedModelID);

// "connect Claude" is enabled once anything is typed, spaces included: the account judges the key.
inline bool claudeConnectEnabled(const std::string& typed) { return !typed.empty(); }

}  // namespace mirl
