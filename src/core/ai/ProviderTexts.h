#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The cloud providers' shared answer instructions, with a paragraph of app context when the
// question (as its web query) is about this browser.
std::string answerInstructions(std::string_view question, const std::vector<std::string>& previousQuestions);

// The user's text for a transfer failure of a provider's request, named by `service`; none
// for an error that is not a transfer failure.
std::optional<std::string> networkFailureMessage(const std::exception_ptr& error, std::string_view service);

}  // namespace mirl
