#include "core/ai/AIAvailability.h"

namespace mirl {

std::optional<std::string> unavailableMessage(AIProvider provider) {
    switch (provider) {
        case AIProvider::chatgpt:
        case AIProvider::claude:
            return std::nullopt;
        case AIProvider::onDevice:
            return "This computer doesn’t support Apple Intelligence.";
        case AIProvider::privateCloud:
            return "This computer doesn’t support Private Cloud Compute.";
    }
    return std::nullopt;
}

}  // namespace mirl
