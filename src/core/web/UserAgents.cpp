/*
 * Composes the user agent for a chosen mode. The fixed browser modes join a platform to a
 * browser's tail, the automatic and desktop modes complete the engine's own agent with Safari's
 * tokens, and the custom mode takes the user's text once trimmed and checked. Two separate tests
 * judge agents from outside: one for the user's text, one for what an engine reports as its own.
 */
#include "core/web/UserAgents.h"

#include <regex>

#include "core/base/Text.h"

namespace mirl::WebKitAdapter {

namespace {

constexpr const char* macPlatform = "Macintosh; Intel Mac OS X 10_15_7";
constexpr const char* windowsPlatform = "Windows NT 10.0; Win64; x64";
constexpr const char* androidPlatform = "Linux; Android 15; Pixel 9";
constexpr const char* chromeOSPlatform = "X11; CrOS x86_64 16093.0.0";
constexpr const char* iPhonePlatform = "iPhone; CPU iPhone OS 18_0 like Mac OS X";
constexpr const char* iPadPlatform = "iPad; CPU OS 18_0 like Mac OS X";

// The tails close the parenthesis that the builders below open before the platform; Firefox's
// first adds its rv token inside it.
constexpr const char* chromiumTail = ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0.0.0";
constexpr const char* firefoxTail = "; rv:140.0) Gecko/20100101 Firefox/140.0";
constexpr const char* mobileSafariTail =
    ") AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Mobile/15E148 Safari/604.1";

constexpr std::size_t agentByteLimit = 1024;

std::string mobileSafari(const char* platform) {
    return std::string("Mozilla/5.0 (") + platform + mobileSafariTail;
}

std::string firefox(const char* platform) { return std::string("Mozilla/5.0 (") + platform + firefoxTail; }

std::string chromium(const char* platform, bool edge) {
    // The string_view makes this compare the characters, not the two pointers.
    bool android = std::string_view(platform) == androidPlatform;
    std::string agent = std::string("Mozilla/5.0 (") + platform + chromiumTail;
    if (android) agent += " Mobile";
    agent += " Safari/537.36";
    if (edge) agent += android ? " EdgA/140.0.0.0" : " Edg/140.0.0.0";
    return agent;
}

// Unicode space separators and the tab; line breaks are not trimmed (and then fail the test).
bool isSpaceOrTab(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Both ends are found reading forward, because nextScalar decodes UTF-8 from the front and moves
// the index past the character. For " a b " the start is 1 and the end 4, giving "a b".
std::string trimmedSpacesAndTabs(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!isSpaceOrTab(nextScalar(text, next))) break;
        start = next;
    }
    // Moves past each character that isn't a blank, so inner blanks are kept and trailing ones
    // fall off; text of blanks alone leaves it at the start and gives an empty string.
    std::size_t end = start;
    for (std::size_t i = start; i < text.size();) {
        char32_t c = nextScalar(text, i);
        if (!isSpaceOrTab(c)) end = i;
    }
    return std::string(text.substr(start, end - start));
}

// Refuses line breaks and other control characters, and any non-ASCII text, whose UTF-8 bytes are
// all above 0x7E. Empty text passes, so callers that need content must test for it.
bool isPrintableAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

std::optional<std::string> userAgent(UserAgentMode mode, const std::string& defaultAgent,
                                     const std::optional<std::string>& custom) {
    switch (mode) {
        case UserAgentMode::automatic:
        case UserAgentMode::desktop:
            return safariUserAgent(defaultAgent);
        case UserAgentMode::safariIPhone:
            return mobileSafari(iPhonePlatform);
        case UserAgentMode::safariIPad:
            return mobileSafari(iPadPlatform);
        case UserAgentMode::edgeMac:
            return chromium(macPlatform, true);
        case UserAgentMode::edgeWindows:
            return chromium(windowsPlatform, true);
        case UserAgentMode::edgeAndroid:
            return chromium(androidPlatform, true);
        case UserAgentMode::chromeMac:
            return chromium(macPlatform, false);
        case UserAgentMode::chromeWindows:
            return chromium(windowsPlatform, false);
        case UserAgentMode::chromeAndroid:
            return chromium(androidPlatform, false);
        case UserAgentMode::chromeOS:
            return chromium(chromeOSPlatform, false);
        case UserAgentMode::firefoxMac:
            return firefox(macPlatform);
        case UserAgentMode::firefoxWindows:
            return firefox(windowsPlatform);
        case UserAgentMode::firefoxAndroid:
            return firefox(androidPlatform);
        case UserAgentMode::custom:
            // Has to come before the dereference below, as it also refuses a missing agent.
            if (!isValidCustomUserAgent(custom)) return std::nullopt;
            return trimmedSpacesAndTabs(*custom);
    }
    return std::nullopt;
}

// An agent that already names Safari comes back unchanged, so applying this twice adds nothing.
// One with "AppleWebKit/605.1.15" and no Safari token gains " Version/18.0 Safari/605.1.15".
std::string safariUserAgent(const std::string& base) {
    if (base.find("Safari/") != std::string::npos) return base;
    static const std::regex webKit("AppleWebKit/[0-9.]+");
    std::smatch match;
    // Stands in when the agent has no WebKit version to repeat.
    std::string version = "605.1.15";
    if (std::regex_search(base, match, webKit))
        version = match.str().substr(std::string_view("AppleWebKit/").size());
    return base + " Version/" + installedSafariVersion() + " Safari/" + version;
}

std::string installedSafariVersion() { return "18.0"; }

// Judges the trimmed text, the same form userAgent returns: blanks at the ends count neither
// towards the 1024 bytes nor against the agent, but a no-break space between words refuses it.
bool isValidCustomUserAgent(const std::optional<std::string>& agent) {
    if (!agent) return false;
    std::string trimmed = trimmedSpacesAndTabs(*agent);
    return !trimmed.empty() && trimmed.size() <= agentByteLimit && isPrintableAscii(trimmed);
}

bool isPlausibleEngineUserAgent(std::string_view agent) {
    // Runs before the pattern, so the regular expression sees at most 1024 bytes of printable
    // ASCII. Nothing is trimmed here: a leading blank fails the match.
    if (agent.size() > agentByteLimit || !isPrintableAscii(agent)) return false;
    static const std::regex shape(
        R"(^Mozilla/5\.0 \([^()]+\) AppleWebKit/[0-9][0-9.]* \(KHTML, like Gecko\)( .*)?$)");
    return std::regex_match(agent.begin(), agent.end(), shape);
}

}  // namespace mirl::WebKitAdapter
