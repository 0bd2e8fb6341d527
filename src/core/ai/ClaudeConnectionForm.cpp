/*
 * Builds the rows of the Claude model picker from the model list, the loading flag and the
 * selected ID.
 */
#include "core/ai/ClaudeConnectionForm.h"

namespace mirl {

ClaudeModelPicker claudeModelPicker(const std::vector<ChatModel>& models, bool checkingModels,
                                    const std::optional<std::string>& selectedModelID) {
    ClaudeModelPicker picker;
    if (models.empty()) {
        picker.rows.push_back({std::nullopt, checkingModels ? "loading models…" : "choose a model"});
        picker.selected = 0;
        return picker;
    }
    picker.enabled = true;
    for (const auto& model : models) {
        // Taken before the push, when the size equals the index this row will get.
        if (selectedModelID == model.id) picker.selected = picker.rows.size();
        picker.rows.push_back({model.id, model.name});
    }
    return picker;
}

}  // namespace mirl
