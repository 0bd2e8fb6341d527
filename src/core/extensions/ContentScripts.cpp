#include "core/extensions/ContentScripts.h"

#include <algorithm>
#include <optional>

#include "core/base/Text.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/PackageRewriting.h"

namespace mirl {

namespace {

std::vector<ExtensionMatchPattern> patterns(const std::vector<std::string>& texts) {
    std::vector<ExtensionMatchPattern> out;
    for (const auto& text : texts)
        if (auto pattern = ExtensionMatchPattern::parse(text)) out.push_back(*pattern);
    return out;
}

std::vector<std::string> strings(const JsonValue& entry, std::string_view key) {
    std::vector<std::string> out;
    const JsonValue* list = entry.find(key);
    if (!list || !list->isArray()) return out;
    for (const auto& item : list->asArray())
        if (item.isString()) out.push_back(item.asString());
    return out;
}

void addForms(std::vector<std::string>& list, const ExtensionMatchPattern& pattern) {
    for (auto& form : pattern.engineForms())
        if (std::find(list.begin(), list.end(), form) == list.end()) list.push_back(std::move(form));
}

std::vector<std::string> files(const JsonValue& entry, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& file : strings(entry, key))
        if (auto path = safeRelativePath(file)) out.push_back(*path);
    return out;
}

}  // namespace

std::vector<ContentScriptPlan> contentScriptPlans(const JsonValue& manifest,
                                                  const std::vector<std::string>& granted,
                                                  const std::vector<std::string>& denied) {
    std::vector<ContentScriptPlan> plans;
    const JsonValue* entries = manifest.find("content_scripts");
    if (!entries || !entries->isArray()) return plans;
    auto grants = patterns(granted);
    auto refusals = patterns(denied);
    for (const auto& entry : entries->asArray()) {
        if (!entry.isObject()) continue;
        ContentScriptPlan plan;
        plan.scripts = files(entry, "js");
        plan.styleSheets = files(entry, "css");
        if (plan.scripts.empty() && plan.styleSheets.empty()) continue;
        for (const auto& match : patterns(strings(entry, "matches"))) {
            for (const auto& grant : grants) {
                if (grant.covers(match)) {
                    addForms(plan.allowList, match);
                    break;
                }
                if (match.covers(grant)) addForms(plan.allowList, grant);
            }
        }
        if (plan.allowList.empty()) continue;
        for (const auto& exclusion : patterns(strings(entry, "exclude_matches")))
            addForms(plan.blockList, exclusion);
        for (const auto& refusal : refusals) addForms(plan.blockList, refusal);
        plan.allFrames = boolMember(entry, "all_frames").value_or(false);
        const std::string* runAt = stringMember(entry, "run_at");
        plan.runAt = runAt && *runAt == "document_start" ? ContentScriptPlan::RunAt::documentStart
                                                         : ContentScriptPlan::RunAt::documentEnd;
        const std::string* world = stringMember(entry, "world");
        plan.mainWorld = world && *world == "MAIN";
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::string contentScriptWorld(const std::string& key) { return "mirl-extension-" + asciiLowercased(key); }

}  // namespace mirl
