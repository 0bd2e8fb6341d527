/*
 * Maps the policy for links to other applications to and from its stored text, and reads and
 * writes the remembered preference of an application as JSON. The text conversions and the
 * policy's JSON form share one table, while one field list serves both directions for the
 * preference.
 */
#include "core/model/ExternalAppLinkPreference.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

// These texts are what gets saved; renaming one stops values already stored under the old text
// from matching.
const EnumText<ExternalAppLinkPolicy> policyTexts[] = {
    {ExternalAppLinkPolicy::inherit, "inherit"},
    {ExternalAppLinkPolicy::ask, "ask"},
    {ExternalAppLinkPolicy::allow, "allow"},
    {ExternalAppLinkPolicy::block, "block"},
};

}  // namespace

const char* toString(ExternalAppLinkPolicy policy) { return enumToText(policyTexts, policy); }
std::optional<ExternalAppLinkPolicy> externalAppLinkPolicyFromString(std::string_view text) {
    return enumFromText(policyTexts, text);
}
const std::vector<ExternalAppLinkPolicy>& allExternalAppLinkPolicies() {
    // Filled once from the table, so a policy added there appears in this list too.
    static const auto all = enumCases(policyTexts);
    return all;
}

void toJson(JsonWriter& out, ExternalAppLinkPolicy value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, ExternalAppLinkPolicy& out) { fromJsonEnum(in, policyTexts, out); }

// The quoted names are the JSON keys and need to stay the same for saved preferences to be found.
constexpr auto externalAppLinkPreferenceFields = [](auto& field, auto& preference) {
    field("name", preference.name);
    field("applicationPath", preference.applicationPath);
    field("policy", preference.policy);
};

void toJson(JsonWriter& out, const ExternalAppLinkPreference& value) {
    writeFields(out, value, externalAppLinkPreferenceFields);
}
void fromJson(const JsonIn& in, ExternalAppLinkPreference& out) {
    readFields(in, out, externalAppLinkPreferenceFields);
}

}  // namespace mirl
