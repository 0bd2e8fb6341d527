// An extension's request rules as JSON, and a ruleset file: every rule is taken or refused with
// its id, and what is taken is a rule list whose patterns stay inside the engine's regular
// expressions.
#include "FuzzSupport.h"
#include "core/extensions/DeclarativeNetRequest.h"
#include "core/extensions/DeclarativeNetRequestRules.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    declarativeNetRequestRegexSupport(input);
    declarativeNetRequestURLPattern(input);
    // A ruleset file is a list of rule objects or refused as a whole.
    try {
        auto read = readDeclarativeNetRequestRuleset(input);
        for (const auto& rule : read) fuzz::require(rule.isObject());
    } catch (const std::runtime_error&) {
    }
    JsonValue rules;
    try {
        rules = parseJson(input);
    } catch (const JsonError&) {
        return 0;
    }
    if (!rules.isArray()) return 0;
    for (bool every : {false, true}) {
        auto compilation = compileDeclarativeNetRequestRules(rules.asArray(), "webkit-extension://abc/",
                                                             DeclarativeNetRequestEngine{every, every});
        fuzz::require(compilation.acceptedRules + compilation.refused.size() == rules.size());
        auto list = parseJson(compilation.ruleList);
        fuzz::require(list.isArray() && list.size() == compilation.engineRules);
        for (const auto& rule : list.asArray()) {
            const JsonValue& trigger = rule["trigger"];
            fuzz::require(trigger["url-filter"].isString());
            fuzz::require(declarativeNetRequestRegexSupport(trigger["url-filter"].asString()).isSupported);
        }
    }
    // The same rules as two groups: each group's ids are its own.
    auto grouped = compileDeclarativeNetRequestRules(
        std::vector<DeclarativeNetRequestRuleGroup>{{"a", rules.asArray()}, {"_dynamic", rules.asArray()}},
        "webkit-extension://abc/");
    auto single = compileDeclarativeNetRequestRules(rules.asArray(), "webkit-extension://abc/");
    fuzz::require(grouped.acceptedRules + grouped.refused.size() == 2 * rules.size());
    fuzz::require(grouped.acceptedRules <= 2 * single.acceptedRules);
    return 0;
}
