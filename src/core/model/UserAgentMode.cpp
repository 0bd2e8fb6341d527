#include "core/model/UserAgentMode.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

const EnumText<UserAgentMode> modeTexts[] = {
    {UserAgentMode::automatic, "automatic"},
    {UserAgentMode::desktop, "desktop"},
    {UserAgentMode::safariIPhone, "safariIPhone"},
    {UserAgentMode::safariIPad, "safariIPad"},
    {UserAgentMode::edgeMac, "edgeMac"},
    {UserAgentMode::edgeWindows, "edgeWindows"},
    {UserAgentMode::edgeAndroid, "edgeAndroid"},
    {UserAgentMode::chromeMac, "chromeMac"},
    {UserAgentMode::chromeWindows, "chromeWindows"},
    {UserAgentMode::chromeAndroid, "chromeAndroid"},
    {UserAgentMode::chromeOS, "chromeOS"},
    {UserAgentMode::firefoxMac, "firefoxMac"},
    {UserAgentMode::firefoxWindows, "firefoxWindows"},
    {UserAgentMode::firefoxAndroid, "firefoxAndroid"},
    {UserAgentMode::custom, "custom"},
};

const EnumText<UserAgentMode> modeTitles[] = {
    {UserAgentMode::automatic, "automatic"},
    {UserAgentMode::desktop, "Safari \u00B7 macOS"},
    {UserAgentMode::safariIPhone, "Safari \u00B7 iPhone"},
    {UserAgentMode::safariIPad, "Safari \u00B7 iPad"},
    {UserAgentMode::edgeMac, "Microsoft Edge \u00B7 macOS"},
    {UserAgentMode::edgeWindows, "Microsoft Edge \u00B7 Windows"},
    {UserAgentMode::edgeAndroid, "Microsoft Edge \u00B7 Android"},
    {UserAgentMode::chromeMac, "Google Chrome \u00B7 macOS"},
    {UserAgentMode::chromeWindows, "Google Chrome \u00B7 Windows"},
    {UserAgentMode::chromeAndroid, "Google Chrome \u00B7 Android"},
    {UserAgentMode::chromeOS, "Google Chrome \u00B7 ChromeOS"},
    {UserAgentMode::firefoxMac, "Firefox \u00B7 macOS"},
    {UserAgentMode::firefoxWindows, "Firefox \u00B7 Windows"},
    {UserAgentMode::firefoxAndroid, "Firefox \u00B7 Android"},
    {UserAgentMode::custom, "custom\u2026"},
};

const EnumText<InspectorMode> inspectorTexts[] = {
    {InspectorMode::detached, "detached"},
    {InspectorMode::inline_, "inline"},
};

}  // namespace

const char* toString(UserAgentMode mode) { return enumToText(modeTexts, mode); }
std::optional<UserAgentMode> userAgentModeFromString(std::string_view text) {
    return enumFromText(modeTexts, text);
}
const std::vector<UserAgentMode>& allUserAgentModes() {
    static const auto all = enumCases(modeTexts);
    return all;
}
const char* title(UserAgentMode mode) { return enumToText(modeTitles, mode); }

const char* toString(InspectorMode mode) { return enumToText(inspectorTexts, mode); }
std::optional<InspectorMode> inspectorModeFromString(std::string_view text) {
    return enumFromText(inspectorTexts, text);
}
const std::vector<InspectorMode>& allInspectorModes() {
    static const auto all = enumCases(inspectorTexts);
    return all;
}

void toJson(JsonWriter& out, UserAgentMode value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, UserAgentMode& out) { fromJsonEnum(in, modeTexts, out); }
void toJson(JsonWriter& out, InspectorMode value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, InspectorMode& out) { fromJsonEnum(in, inspectorTexts, out); }

}  // namespace mirl
