#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The question asked before an extension joins a profile.
struct InstallConfirmation {
    std::string message;
    std::string detail;
    std::vector<std::string> buttons{"install", "cancel"};
    // The first button destroys something (a removal): it is styled so, and Return alone
    // does not press it.
    bool destructive = false;
};

// "read and change data on …" for one website match pattern.
std::string hostAccessLine(std::string_view pattern);

// The permissions are sorted names; a theme lists neither permissions nor websites.
InstallConfirmation installConfirmation(std::string_view name, std::string_view profileName,
                                        const std::vector<std::string>& permissions,
                                        const std::vector<std::string>& hosts, bool isTheme);

}  // namespace mirl
