#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

// The browser identity a page sees. Stored by its raw value (the case name).
enum class UserAgentMode {
    automatic,
    desktop,
    safariIPhone,
    safariIPad,
    edgeMac,
    edgeWindows,
    edgeAndroid,
    chromeMac,
    chromeWindows,
    chromeAndroid,
    chromeOS,
    firefoxMac,
    firefoxWindows,
    firefoxAndroid,
    custom,
};

const char* toString(UserAgentMode mode);  // the raw value
// Exact and case-sensitive; none for any other text.
std::optional<UserAgentMode> userAgentModeFromString(std::string_view text);
const std::vector<UserAgentMode>& allUserAgentModes();
// The label of the mode in the settings' user-agent picker ("Firefox · macOS", "custom…").
const char* title(UserAgentMode mode);

// Where the web inspector opens. Stored by its raw value.
enum class InspectorMode { detached, inline_ };

const char* toString(InspectorMode mode);
std::optional<InspectorMode> inspectorModeFromString(std::string_view text);
const std::vector<InspectorMode>& allInspectorModes();

void toJson(JsonWriter& out, UserAgentMode value);
void fromJson(const JsonIn& in, UserAgentMode& out);
void toJson(JsonWriter& out, InspectorMode value);
void fromJson(const JsonIn& in, InspectorMode& out);

}  // namespace mirl
