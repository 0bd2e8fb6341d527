#pragma once

#include <functional>
#include <string>

#include "core/ai/ChatProviders.h"

namespace mirl::test {

// What a ChatGPT step that fails says; empty when `run` goes through.
inline std::string chatGPTFailureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const ChatGPTFailure& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace mirl::test
