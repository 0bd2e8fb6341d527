/*
 * Converts link policies and remembered-application records to and from text and JSON. One table
 * drives both directions and the list of policies, and the record's two JSON functions share their
 * member names.
 */
#include "core/search/ExternalAppLinkPreference.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

// Writing and reading both go through these texts, so after a change to one, values written before
// no longer match.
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
    static const auto all = enumCases(policyTexts);
    return all;
}

void toJson(JsonWriter& out, ExternalAppLinkPolicy value) { out.string(toString(value)); }
void fromJson(const JsonIn& in, ExternalAppLinkPolicy& out) { fromJsonEnum(in, policyTexts, out); }

void toJson(JsonWriter& out, const ExternalAppLinkPreference& value) {
    out.beginObject();
    putMember(out, "name", value.name);
    putMember(out, "applicationPath", value.applicationPath);
    putMember(out, "policy", value.policy);
    out.endObject();
}

// The names must equal those toJson() writes, or a saved record does not read back.
void fromJson(const JsonIn& in, ExternalAppLinkPreference& out) {
    out.name = in.get<std::string>("name");
    out.applicationPath = in.get<std::string>("applicationPath");
    out.policy = in.get<ExternalAppLinkPolicy>("policy");
}

}  // namespace mirl
