/*
 * Turns a manifest's "content_scripts" entries into plans whose pages are already narrowed to the
 * granted patterns. `contentScriptPlans` filters each entry's file paths, has `engineAllowList`
 * weigh its matches against the grants, and gathers exclusions and denials through
 * `addEngineForms`. Malformed members are skipped, not reported, and an entry left without files
 * or reachable pages gives no plan.
 */
#include "core/extensions/ContentScripts.h"

#include <algorithm>
#include <optional>

#include "core/base/Text.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/PackageRewriting.h"

namespace mirl {

namespace {

// Texts that don't parse are dropped, so the result can be shorter than the input and positions
// need not line up.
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

// A pattern can have several engine forms; those already listed are skipped, and the order of
// first addition stays.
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
    for (const auto& entry : entries->asArray()) {
        if (!entry.isObject()) continue;
        ContentScriptPlan plan;
        plan.scripts = files(entry, "js");
        plan.styleSheets = files(entry, "css");
        // Tested after the path filter, so an entry whose paths were all turned down is dropped as
        // well.
        if (plan.scripts.empty() && plan.styleSheets.empty()) continue;
        plan.allowList = engineAllowList(strings(entry, "matches"), granted);
        if (plan.allowList.empty()) continue;
        addEngineForms(plan.blockList, strings(entry, "exclude_matches"));
        addEngineForms(plan.blockList, denied);
        plan.allFrames = boolMember(entry, "all_frames").value_or(false);
        const std::string* runAt = stringMember(entry, "run_at");
        // A plan knows two moments only: "document_end", "document_idle" and a missing value all
        // become documentEnd.
        plan.runAt = runAt && *runAt == "document_start" ? ContentScriptPlan::RunAt::documentStart
                                                         : ContentScriptPlan::RunAt::documentEnd;
        const std::string* world = stringMember(entry, "world");
        plan.mainWorld = world && *world == "MAIN";
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::vector<std::string> engineAllowList(const std::vector<std::string>& matches,
                                         const std::vector<std::string>& granted) {
    std::vector<std::string> list;
    auto grants = patterns(granted);
    for (const auto& match : patterns(matches))
        for (const auto& grant : grants) {
            if (grant.covers(match)) {
                addForms(list, match);
                break;
            }
            // Here the match is the wider one, so only the grant goes in. The loop runs on because
            // other grants may lie inside it too: <all_urls> with grants for two sites adds both.
            if (match.covers(grant)) addForms(list, grant);
        }
    return list;
}

void addEngineForms(std::vector<std::string>& list, const std::vector<std::string>& texts) {
    for (const auto& pattern : patterns(texts)) addForms(list, pattern);
}

// Keys differing only in ASCII case share a world: "AbC" and "abc" both give "mirl-extension-abc".
std::string contentScriptWorld(const std::string& key) { return "mirl-extension-" + asciiLowercased(key); }

}  // namespace mirl
