/*
 * Picks a chat's recovery notice: the conditions that silence it come first, then the provider's
 * own reason, and the reconnect sentence only when there is no such reason.
 */
#include "core/ai/ChatConnectionRecovery.h"

#include "core/ai/AIAvailability.h"
#include "core/ai/AIRouteSettings.h"

namespace mirl {

std::optional<std::string> chatConnectionRecoveryMessage(AIProvider provider, bool providerReady,
                                                         bool hasTurns, bool aiFeaturesEnabled) {
    if (providerReady || !hasTurns || !aiFeaturesEnabled) return std::nullopt;
    if (auto reason = unavailableMessage(provider)) return reason;
    return "reconnect " + aiProviderName(provider) + " to continue this chat.";
}

}  // namespace mirl
