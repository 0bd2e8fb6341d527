#include "core/search/ExternalAppLinkPreference.h"

namespace mirl {

namespace {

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

Json toJson(ExternalAppLinkPolicy value) { return Json(toString(value)); }
void fromJson(const JsonIn& in, ExternalAppLinkPolicy& out) { fromJsonEnum(in, policyTexts, out); }

Json toJson(const ExternalAppLinkPreference& value) {
    Json o = Json::object();
    putMember(o, "name", value.name);
    putMember(o, "applicationPath", value.applicationPath);
    putMember(o, "policy", value.policy);
    return o;
}

void fromJson(const JsonIn& in, ExternalAppLinkPreference& out) {
    out.name = in.get<std::string>("name");
    out.applicationPath = in.get<std::string>("applicationPath");
    out.policy = in.get<ExternalAppLinkPolicy>("policy");
}

}  // namespace mirl
