#pragma once

#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// The model a chat names when it leaves ChatGPT on the account's default.
constexpr const char* chatGPTDefaultModelPlaceholder = "mirl-default-zadu";

// One model a provider offers for chats.
struct ChatModel {
    // Sent with requests: 1 to 200 letters, digits and "-", ".", "_", ":", "/".
    std::string id;
    // Shown to the user, at most 120 characters.
    std::string name;
    bool acceptsImages = false;
    // A subset of "none", "minimal", "low", "medium", "high", "xhigh", in that order.
    std::vector<std::string> reasoningEfforts;

    bool operator==(const ChatModel&) const = default;

    // The models of a provider's list, in its order, without entries that aren't listed, have no
    // usable identifier or repeat an earlier one.
    static std::vector<ChatModel> parseCatalog(const std::vector<JsonValue>& entries);
};

}  // namespace mirl
