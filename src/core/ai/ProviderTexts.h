#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// A transfer that failed while the computer had no network.
class NetworkOffline : public std::runtime_error {
public:
    NetworkOffline() : std::runtime_error("offline") {}
};

// The cloud providers' shared answer instructions, with a paragraph of app context when the
// question (as its web query) is about this browser.
std::string answerInstructions(std::string_view question, const std::vector<std::string>& previousQuestions);

// A transfer failure read against the computer's network state: a request that couldn't reach
// its host while the system knows of no network is the offline failure.
std::exception_ptr withNetworkState(std::exception_ptr error);

// The user's text for a transfer failure (a URLError, or NetworkOffline) of a provider's
// request, named by `service`; none for an error that is not a transfer failure.
std::optional<std::string> networkFailureMessage(const std::exception_ptr& error, std::string_view service);

}  // namespace mirl
