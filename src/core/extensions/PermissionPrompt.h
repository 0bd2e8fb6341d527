#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// What a manifest permission lets an extension do, as the user reads it.
std::string permissionLabel(std::string_view permission);

// One line per permission, ordered by the permissions' names.
std::string permissionPromptText(std::vector<std::string> permissions);
// One line per address or match pattern, in order.
std::string accessPromptText(std::vector<std::string> addressesOrPatterns);

}  // namespace mirl
