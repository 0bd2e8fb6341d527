/*
 * Holds one extension's request rules and answers its declarativeNetRequest calls. The constructor
 * takes the rulesets from the manifest, lays the kept record over them and reads the rule files of
 * the enabled ones. perform() checks a call, works out the new rules or ruleset choice on a copy
 * and only then replaces the member, so a refused call leaves the rules in force as they were.
 * Dynamic rules and the ruleset choice go through keepChanged() to the record file, while session
 * rules stay in memory. rules() hands out what is in force, and takeProblems() the reading errors
 * gathered on the way.
 */
#include "core/extensions/DeclarativeNetRequestRules.h"

#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

constexpr const char* keptFileName = "request-rules.json";

// The mere presence of "regexFilter" counts, whatever its value. updatedRules() holds the number
// of such rules to a limit of their own.
bool isRegexRule(const JsonValue& rule) {
    const JsonValue* condition = rule.find("condition");
    return condition && condition->isObject() && condition->find("regexFilter");
}

// Valid ids are whole numbers from 1 on; 0, a negative number or a text gives none. Updates,
// filters and the reading of the record all identify rules through this.
std::optional<std::int64_t> ruleID(const JsonValue& rule) {
    const JsonValue* id = rule.isObject() ? rule.find("id") : nullptr;
    if (!id || !id->isInteger() || id->asInteger() < 1) return std::nullopt;
    return id->asInteger();
}

// The values of a list member of the call's argument, each of the kind `holds` accepts and
// `take` reads; throws for another shape.
template <class Value, class Holds, class Take>
std::vector<Value> listOf(const JsonValue& argument, std::string_view member, const std::string& api, Holds holds,
                          Take take) {
    const JsonValue* list = argument.isObject() ? argument.find(member) : nullptr;
    // A member left out or set to null is an empty list, not an error. An argument that is no
    // object ends here too, so callers that don't accept one have to check for it themselves.
    if (!list || list->isNull()) return {};
    if (!list->isArray()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    std::vector<Value> values;
    for (const auto& value : list->asArray()) {
        // One value of the wrong kind fails the whole call; nothing is passed over silently.
        if (!holds(value)) throw ExtensionCallError("Wrong arguments for " + api + ".");
        values.push_back(take(value));
    }
    return values;
}

std::vector<std::int64_t> integerList(const JsonValue& argument, std::string_view member, const std::string& api) {
    return listOf<std::int64_t>(
        argument, member, api, [](const JsonValue& v) { return v.isInteger(); },
        [](const JsonValue& v) { return v.asInteger(); });
}

std::vector<std::string> textList(const JsonValue& argument, std::string_view member, const std::string& api) {
    return listOf<std::string>(
        argument, member, api, [](const JsonValue& v) { return v.isString(); },
        [](const JsonValue& v) { return v.asString(); });
}

// The rules after an update's removals and additions; throws with the documented text when an
// added rule has no valid or unique id or the list grows past its limits.
std::vector<JsonValue> updatedRules(const std::vector<JsonValue>& rules, const JsonValue& argument,
                                    const std::string& api, std::size_t limit, const char* countExceeded,
                                    const char* regexCountExceeded) {
    if (!argument.isNull() && !argument.isObject())
        throw ExtensionCallError("Wrong arguments for " + api + ".");
    auto removed = integerList(argument, "removeRuleIds", api);
    // Removals come before additions, so one call can replace a rule: with rules 1 and 2, removing
    // 2 and adding a new 2 leaves 1 and the new 2. Ids to remove that no rule has are ignored.
    std::vector<JsonValue> kept;
    for (const auto& rule : rules) {
        auto id = ruleID(rule);
        if (!id || std::find(removed.begin(), removed.end(), *id) == removed.end()) kept.push_back(rule);
    }
    const JsonValue* added = argument.isObject() ? argument.find("addRules") : nullptr;
    if (added && !added->isNull()) {
        if (!added->isArray()) throw ExtensionCallError("Wrong arguments for " + api + ".");
        // Starts with the ids that survived the removals and grows with each added rule, so it
        // catches a clash with an existing rule as well as one inside "addRules".
        std::set<std::int64_t> ids;
        for (const auto& rule : kept)
            if (auto id = ruleID(rule)) ids.insert(*id);
        for (std::size_t index = 0; index < added->size(); ++index) {
            const JsonValue& rule = (*added)[index];
            auto id = ruleID(rule);
            if (!id) throw ExtensionCallError("Rule at index " + std::to_string(index) + " has no valid id.");
            if (!ids.insert(*id).second)
                throw ExtensionCallError("Rule with id " + std::to_string(*id) +
                                         " does not have a unique ID.");
            kept.push_back(rule);
        }
    }
    // The limits are tested on the final list, so a full list can still swap rules within one
    // call. Exactly the limit is allowed.
    if (kept.size() > limit) throw ExtensionCallError(countExceeded);
    if (static_cast<std::size_t>(std::count_if(kept.begin(), kept.end(), isRegexRule)) > dnrMaxRegexRules)
        throw ExtensionCallError(regexCountExceeded);
    return kept;
}

// The rules a get…Rules call answers: all of them, or those of the filter's ids.
JsonValue listedRules(const std::vector<JsonValue>& rules, const JsonValue& filter, const std::string& api) {
    if (!filter.isNull() && !filter.isObject()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    // Looked up apart from the wanted ids because integerList() gives an empty list for a missing
    // "ruleIds" as well as for an empty one. The first asks for all rules, the second for none.
    const JsonValue* given = filter.isObject() ? filter.find("ruleIds") : nullptr;
    auto wanted = integerList(filter, "ruleIds", api);
    JsonValue listed = JsonValue::array();
    for (const auto& rule : rules) {
        auto id = ruleID(rule);
        if (given && !given->isNull() &&
            (!id || std::find(wanted.begin(), wanted.end(), *id) == wanted.end()))
            continue;
        listed.push_back(rule);
    }
    return listed;
}

}  // namespace

// Reads the manifest leniently: a missing or misshapen section gives no rulesets, and a faulty
// entry is passed over without affecting the others.
std::vector<DeclarativeNetRequestRuleset> declarativeNetRequestRulesets(const JsonValue& manifest) {
    std::vector<DeclarativeNetRequestRuleset> rulesets;
    const JsonValue* section = manifest.isObject() ? manifest.find("declarative_net_request") : nullptr;
    const JsonValue* resources = section && section->isObject() ? section->find("rule_resources") : nullptr;
    if (!resources || !resources->isArray()) return rulesets;
    for (const auto& entry : resources->asArray()) {
        const std::string* id = entry.isObject() ? stringMember(entry, "id") : nullptr;
        const std::string* path = entry.isObject() ? stringMember(entry, "path") : nullptr;
        // Ids that start with "_" are refused, which keeps "_dynamic" and "_session" free for the
        // groups that rules() adds.
        if (!id || !path || id->empty() || id->front() == '_') continue;
        // The first entry with an id wins. Ids must be unique here, since the enabled set and the
        // rules read are both looked up by id.
        if (std::any_of(rulesets.begin(), rulesets.end(), [&](const auto& known) { return known.id == *id; }))
            continue;
        // A ruleset that doesn't say whether it is enabled starts disabled.
        rulesets.push_back({*id, boolMember(entry, "enabled").value_or(false), *path});
    }
    return rulesets;
}

// Takes the whole file or nothing: one entry that is no object fails the ruleset. The error texts
// are worded as the end of the sentence that readRuleset() builds, such as "couldn’t be read: it
// is no list of rules."
std::vector<JsonValue> readDeclarativeNetRequestRuleset(std::string_view json) {
    JsonValue read;
    try {
        read = parseJson(json);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("it is no JSON (") + error.what() + ")");
    }
    if (!read.isArray()) throw std::runtime_error("it is no list of rules");
    for (const auto& rule : read.asArray())
        if (!rule.isObject()) throw std::runtime_error("it holds an entry that is no rule");
    return read.asArray();
}

DeclarativeNetRequestRules::DeclarativeNetRequestRules(
    const JsonValue& manifest, std::filesystem::path recordFolder,
    std::function<std::optional<std::string>(const std::string&)> readFile, const SideFileProblem& problem)
    : rulesets_(declarativeNetRequestRulesets(manifest)),
      file_(std::move(recordFolder) / keptFileName),
      readFile_(std::move(readFile)) {
    if (const std::string* version = stringMember(manifest, "version")) version_ = *version;
    // The manifest's choice is the starting point; it stands unless the record below holds one for
    // the same version.
    for (const auto& ruleset : rulesets_)
        if (ruleset.enabled) enabled_.insert(ruleset.id);
    std::error_code missing;
    // The error code keeps exists() from throwing. A path that can't be examined is treated like a
    // missing record.
    if (std::filesystem::exists(file_, missing)) {
        try {
            // The qualified name is needed because the constructor's parameter readFile hides the
            // function.
            auto kept = parseJson(mirl::readFile(file_));
            if (!kept.isObject()) throw JsonError("not an object");
            const JsonValue& dynamic = kept["dynamicRules"];
            // Dynamic rules are taken over whatever version wrote them. One without a valid id is
            // dropped, as no later call could remove or select it.
            if (dynamic.isArray())
                for (const auto& rule : dynamic.asArray())
                    if (ruleID(rule)) dynamic_.push_back(rule);
            // An update of the extension starts again from its manifest's choice of rulesets.
            const std::string* version = stringMember(kept, "version");
            const JsonValue& enabled = kept["enabledRulesets"];
            if (version && *version == version_ && enabled.isArray()) {
                // The kept list replaces the manifest's choice even when it is empty: an extension
                // that disabled all its rulesets finds them still disabled. Ids the manifest no
                // longer names are left out.
                enabled_.clear();
                for (const auto& id : enabled.asArray())
                    if (id.isString() &&
                        std::any_of(rulesets_.begin(), rulesets_.end(),
                                    [&](const auto& known) { return known.id == id.asString(); }))
                        enabled_.insert(id.asString());
            }
        } catch (const std::exception& error) {
            // The extension's rules start over; what it had stays beside, for the user to recover.
            setSideFileAside(file_, "The extension’s request rules", error, problem);
        }
    }
    // Runs once the choice is settled, so the files of disabled rulesets aren't read until an
    // update enables them.
    for (const auto& ruleset : rulesets_)
        if (enabled_.count(ruleset.id)) readRuleset(ruleset);
}

void DeclarativeNetRequestRules::readRuleset(const DeclarativeNetRequestRuleset& ruleset) {
    // A ruleset is read at most once. The entry is made before the file is opened, so a failed
    // read leaves an empty list that isn't tried again, and its problem is noted once.
    if (staticRules_.count(ruleset.id)) return;
    auto& rules = staticRules_[ruleset.id];
    auto text = readFile_ ? readFile_(ruleset.path) : std::nullopt;
    if (!text) {
        problems_.push_back("The rules of ruleset “" + ruleset.id + "” (" + ruleset.path +
                            ") couldn’t be read.");
        return;
    }
    try {
        rules = readDeclarativeNetRequestRuleset(*text);
    } catch (const std::exception& error) {
        problems_.push_back("The rules of ruleset “" + ruleset.id + "” couldn’t be read: " + error.what() +
                            ".");
    }
}

// Counts only rulesets that have been read; an id without an entry adds nothing. Call
// readRuleset() for the whole set first, or the sum comes out too low.
std::size_t DeclarativeNetRequestRules::staticRuleCount(const std::set<std::string>& enabled) const {
    std::size_t count = 0;
    for (const auto& id : enabled)
        if (auto found = staticRules_.find(id); found != staticRules_.end()) count += found->second.size();
    return count;
}

// Writes the members as they are at this moment, so a change must be in place before the call.
// Session rules are left out and end with this object.
void DeclarativeNetRequestRules::keep() const {
    JsonValue enabled = JsonValue::array();
    for (const auto& ruleset : rulesets_)
        if (enabled_.count(ruleset.id)) enabled.push_back(ruleset.id);
    JsonValue kept = JsonValue::object({{"version", version_},
                                        {"enabledRulesets", std::move(enabled)},
                                        {"dynamicRules", JsonValue::array(dynamic_)}});
    try {
        // Mode 0600 lets only the file's owner read and write the record.
        writeFileAtomically(file_, writeJson(kept), 0600);
    } catch (const std::exception& error) {
        throw ExtensionCallError(std::string("The rules couldn’t be kept: ") + error.what());
    }
}

// Puts the new value in place first, because keep() writes from the members, and restores the old
// one if writing fails. The rules in force and the record then still agree, and the error reaches
// the caller.
template <class Kept>
void DeclarativeNetRequestRules::keepChanged(Kept& member, Kept changed) {
    auto previous = std::exchange(member, std::move(changed));
    try {
        keep();
    } catch (...) {
        member = std::move(previous);
        throw;
    }
}

// Dispatches on the full API name. An update sets changed even when the rules come out the same as
// before; the other calls leave it alone and answer through result. Errors in a call are thrown as
// ExtensionCallError.
DeclarativeNetRequestRules::Outcome DeclarativeNetRequestRules::perform(const std::string& api,
                                                                        const JsonValue& argument) {
    Outcome outcome;
    if (api == "declarativeNetRequest.updateDynamicRules") {
        auto rules = updatedRules(dynamic_, argument, api, dnrMaxDynamicRules, "Dynamic rule count exceeded.",
                                  "Dynamic rule count for regex rules exceeded.");
        keepChanged(dynamic_, std::move(rules));
        outcome.changed = true;
        return outcome;
    }
    if (api == "declarativeNetRequest.updateSessionRules") {
        // updatedRules() returns or throws before the assignment happens, so a refused update
        // leaves the session rules untouched. There is no file to write and so nothing to roll
        // back.
        session_ = updatedRules(session_, argument, api, dnrMaxSessionRules, "Session rule count exceeded.",
                                "Session rule count for regex rules exceeded.");
        outcome.changed = true;
        return outcome;
    }
    if (api == "declarativeNetRequest.getDynamicRules") {
        outcome.result = listedRules(dynamic_, argument, api);
        return outcome;
    }
    if (api == "declarativeNetRequest.getSessionRules") {
        outcome.result = listedRules(session_, argument, api);
        return outcome;
    }
    if (api == "declarativeNetRequest.getEnabledRulesets") {
        // Set up front, so that with no ruleset enabled the answer is an empty list.
        outcome.result = JsonValue::array();
        for (const auto& ruleset : rulesets_)
            if (enabled_.count(ruleset.id)) outcome.result.push_back(ruleset.id);
        return outcome;
    }
    if (api == "declarativeNetRequest.updateEnabledRulesets") {
        if (!argument.isObject()) throw ExtensionCallError("Wrong arguments for " + api + ".");
        // The changes are made on a copy; an unknown id or an exceeded limit further down throws
        // while enabled_ is still the old set.
        auto enabled = enabled_;
        auto known = [&](const std::string& id) {
            if (std::none_of(rulesets_.begin(), rulesets_.end(),
                             [&](const auto& ruleset) { return ruleset.id == id; }))
                throw ExtensionCallError("Invalid ruleset id: " + id + ".");
        };
        // Disabling comes first, so an id named in both lists ends up enabled.
        for (const auto& id : textList(argument, "disableRulesetIds", api)) {
            known(id);
            enabled.erase(id);
        }
        for (const auto& id : textList(argument, "enableRulesetIds", api)) {
            known(id);
            enabled.insert(id);
        }
        if (enabled.size() > dnrMaxEnabledStaticRulesets)
            throw ExtensionCallError(
                "The number of enabled static rulesets exceeds the enabled ruleset limit.");
        // The rules have to be read before they can be counted. If the count is then refused, what
        // was read stays in memory for a later call, but the ruleset isn't enabled.
        for (const auto& ruleset : rulesets_)
            if (enabled.count(ruleset.id)) readRuleset(ruleset);
        if (staticRuleCount(enabled) > dnrGuaranteedMinimumStaticRules)
            throw ExtensionCallError("The number of enabled static rules exceeds the rule count limit.");
        keepChanged(enabled_, std::move(enabled));
        outcome.changed = true;
        return outcome;
    }
    if (api == "declarativeNetRequest.getAvailableStaticRuleCount") {
        auto used = staticRuleCount(enabled_);
        // The comparison comes before the subtraction because the count is unsigned and would wrap
        // around. The count can exceed the limit, since the constructor enables rulesets without
        // testing it.
        outcome.result = static_cast<std::int64_t>(
            used >= dnrGuaranteedMinimumStaticRules ? 0 : dnrGuaranteedMinimumStaticRules - used);
        return outcome;
    }
    if (api == "declarativeNetRequest.isRegexSupported") {
        const std::string* regex = argument.isObject() ? stringMember(argument, "regex") : nullptr;
        if (!regex) throw ExtensionCallError("Wrong arguments for " + api + ".");
        auto support = declarativeNetRequestRegexSupport(*regex);
        outcome.result = JsonValue::object({{"isSupported", support.isSupported}});
        // The reason is added only when there is one, so a supported expression doesn't get an
        // empty member.
        if (support.reason) outcome.result["reason"] = *support.reason;
        return outcome;
    }
    throw ExtensionCallError("unsupported extension API: " + api);
}

// Gives copies in a fixed order: the enabled rulesets as the manifest lists them, then the dynamic
// and the session rules. The last two groups are there even when empty, and a ruleset whose file
// failed appears with no rules.
std::vector<DeclarativeNetRequestRuleGroup> DeclarativeNetRequestRules::rules() const {
    std::vector<DeclarativeNetRequestRuleGroup> groups;
    for (const auto& ruleset : rulesets_) {
        if (!enabled_.count(ruleset.id)) continue;
        if (auto found = staticRules_.find(ruleset.id); found != staticRules_.end())
            groups.push_back({ruleset.id, found->second});
    }
    groups.push_back({"_dynamic", dynamic_});
    groups.push_back({"_session", session_});
    return groups;
}

// Empties the list as it hands it over, so each problem is reported once.
std::vector<std::string> DeclarativeNetRequestRules::takeProblems() { return std::exchange(problems_, {}); }

}  // namespace mirl
