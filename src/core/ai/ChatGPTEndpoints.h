#pragma once

// Where the ChatGPT service is: the authorization server, the API and the web site. Each is a
// setting with the real service as its default, so a local gateway (or a test) can stand in.

#include <optional>
#include <string>

#include "core/base/Url.h"

namespace mirl {

class UserDefaults;

struct ChatGPTEndpoints {
    static constexpr const char* authOriginKey = "mirl.chatgpt.authOrigin";
    static constexpr const char* apiOriginKey = "mirl.chatgpt.apiOrigin";
    static constexpr const char* webOriginKey = "mirl.chatgpt.webOrigin";

    std::string authOrigin = "https://auth.openai.com";
    std::string apiOrigin = "https://api.openai.com";
    std::string webOrigin = "https://chatgpt.com";

    // The settings' origins; one that isn't a usable origin keeps its default.
    static ChatGPTEndpoints fromDefaults(const UserDefaults& defaults);

    // The API base sent as the token grants' resource: the API origin and "/v1".
    std::string apiBase() const { return apiOrigin + "/v1"; }
    Url responsesURL() const;
    Url modelsURL() const;
    std::string usageSettingsURL() const { return webOrigin + "/settings/usage"; }
};

// The origin ("scheme://host[:port]") of a setting: https, or http on a loopback address only,
// without user, path, query or fragment; a trailing slash is dropped.
std::optional<std::string> serviceOrigin(const std::string& text);

}  // namespace mirl
