/*
 * Answers whether a provider can run on this computer and turns a caught error into text for the
 * user, without keeping any state.
 */
#include "core/ai/AIAvailability.h"

#include <stdexcept>

namespace mirl {

std::optional<std::string> unavailableMessage(AIProvider provider) {
    switch (provider) {
        case AIProvider::chatgpt:
        case AIProvider::claude:
            return std::nullopt;
        case AIProvider::onDevice:
            return "This computer doesn’t support the on-device model.";
        case AIProvider::privateCloud:
            return "This computer doesn’t support the private cloud model.";
    }
    return std::nullopt;
}

std::string onDeviceErrorMessage(const std::exception_ptr& error) {
    try {
        // A null pointer skips the rethrow, and a thrown value outside std::exception lands in the
        // empty handler; both reach the general sentence below.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
    }
    return "The on-device model couldn’t finish this answer. Try again.";
}

}  // namespace mirl
