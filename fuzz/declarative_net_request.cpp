// An extension's request rules as JSON: every rule is taken or refused with its id, and what
// is taken is a rule list whose patterns stay inside the engine's regular expressions.
#include "FuzzSupport.h"
#include "core/extensions/DeclarativeNetRequest.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    declarativeNetRequestRegexSupport(input);
    declarativeNetRequestURLPattern(input);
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
    return 0;
}
