#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/UserAgentMode.h"

// The agent texts a page sees. They live beside the engine adapter's other functions under
// its name, but need nothing of the engine.
namespace mirl::WebKitAdapter {

// The base agent when a tab has not learned its engine's own.
inline constexpr const char* builtInBaseUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)";

// The agent of a mode: a Safari agent built from the default agent for the automatic and
// desktop modes, a fixed text for the presets, the trimmed custom value for the custom mode
// (none when it is not a valid agent).
std::optional<std::string> userAgent(UserAgentMode mode, const std::string& defaultAgent,
                                     const std::optional<std::string>& custom);

// The base as it is when it already names Safari; else the base followed by Safari's version
// and WebKit's.
std::string safariUserAgent(const std::string& base);

// There is no Safari here: the version of Safari whose engine the presets name.
std::string installedSafariVersion();

// Present, not empty once spaces and tabs are trimmed from its ends, at most 1024 bytes, and
// only printable ASCII characters.
bool isValidCustomUserAgent(const std::optional<std::string>& agent);

// Whether a text read back from a page may stand for the engine's own agent: a page can
// answer anything, so only the shape the engine writes is taken ("Mozilla/5.0 (platform)
// AppleWebKit/version (KHTML, like Gecko)" and printable ASCII after it, at most 1024 bytes).
bool isPlausibleEngineUserAgent(std::string_view agent);

}  // namespace mirl::WebKitAdapter
