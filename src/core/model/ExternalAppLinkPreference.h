#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonFwd.h"

namespace mirl {

// The choice for links that open another application. Stored by its raw value; `inherit`
// counts as no choice.
enum class ExternalAppLinkPolicy { inherit, ask, allow, block };

const char* toString(ExternalAppLinkPolicy policy);
std::optional<ExternalAppLinkPolicy> externalAppLinkPolicyFromString(std::string_view text);
const std::vector<ExternalAppLinkPolicy>& allExternalAppLinkPolicies();

// One remembered application, kept under its application key ("bundle:..." or "path:...").
struct ExternalAppLinkPreference {
    std::string name;
    std::string applicationPath;
    ExternalAppLinkPolicy policy = ExternalAppLinkPolicy::ask;

    bool operator==(const ExternalAppLinkPreference&) const = default;
};

void toJson(JsonWriter& out, ExternalAppLinkPolicy value);
void fromJson(const JsonIn& in, ExternalAppLinkPolicy& out);
void toJson(JsonWriter& out, const ExternalAppLinkPreference& value);
void fromJson(const JsonIn& in, ExternalAppLinkPreference& out);

}  // namespace mirl
