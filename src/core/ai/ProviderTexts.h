#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <stdexcept>

namespace mirl {

// A transfer that failed while the computer had no network.
class NetworkOffline : public std::runtime_error {
public:
    NetworkOffline() : std::runtime_error("offline") {}
};

// The cloud providers' shared answer instructions, with a paragraph of app context when the
// question (as its web query) is about this browser.
std::string answerInstructions(std::string_view question, const std::vector<std::string>& previousQuestions);

// The user's text for a transfer failure (a URLError, or NetworkOffline) of a provider's
// request, named by `service`; none for an error that is not a transfer failure.
std::optional<std::string> networkFailureMessage(const std::exception_ptr& error, std::string_view service);

}  // namespace mirl
