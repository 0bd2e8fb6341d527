/*
 * Builds the text of the question asked before an installation. A theme gets a fixed explanation
 * and returns early; any other extension gets its permissions as labels and its website patterns
 * as readable lines, each list joined into one block or shown as "none".
 */
#include "core/extensions/InstallConfirmation.h"

#include "core/extensions/PermissionPrompt.h"

namespace mirl {

namespace {

// The search resumes where the erased part began, so a match formed by the text closing up there
// is found too. The part must not be empty, or the loop would never end.
void removeAll(std::string& text, std::string_view part) {
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

std::string linesOrNone(const std::vector<std::string>& lines) {
    if (lines.empty()) return "none";
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace

std::string hostAccessLine(std::string_view pattern) {
    if (pattern == "<all_urls>" || pattern == "*://*/*") return "read and change data on all websites";
    std::string shown(pattern);
    for (const char* part : {"*://", "https://", "http://", "/*"}) removeAll(shown, part);
    return "read and change data on " + shown;
}

InstallConfirmation installConfirmation(std::string_view name, std::string_view profileName,
                                        const std::vector<std::string>& permissions,
                                        const std::vector<std::string>& hosts, bool isTheme) {
    InstallConfirmation confirmation;
    confirmation.message = "install " + std::string(name) + " in " + std::string(profileName) + "?";
    if (isTheme) {
        confirmation.detail =
            "applies this theme's solid colors to mirl in this profile. theme images and image tints are not "
            "supported. website colors are controlled by each website or its extensions.";
        return confirmation;
    }
    std::vector<std::string> labels, hostLines;
    for (const auto& permission : permissions) labels.push_back(permissionLabel(permission));
    for (const auto& host : hosts) hostLines.push_back(hostAccessLine(host));
    confirmation.detail =
        "requested permissions: " + linesOrNone(labels) + "\n\nwebsite access:\n" + linesOrNone(hostLines) +
        "\n\nCompatibility is checked after installation. Extensions cannot launch other apps.";
    return confirmation;
}

}  // namespace mirl
