#pragma once

#include <optional>
#include <string>

#include "core/model/SearchEngine.h"

namespace mirl {

// The one-line notice above a chat's composer when its provider can't answer: none while the
// provider is ready, the chat has no turns yet, or the AI features are off; else the provider's
// own reason or "reconnect <provider> to continue this chat.".
std::optional<std::string> chatConnectionRecoveryMessage(AIProvider provider, bool providerReady,
                                                         bool hasTurns, bool aiFeaturesEnabled);

}  // namespace mirl
