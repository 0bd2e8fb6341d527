/*
 * Holds an extension's run-time content scripts as completed JSON objects in `scripts_` and
 * answers the four `scripting` calls on them. To register or update, `perform` edits a copy of the
 * list, passes each given script through `checked`, and hands the result to `keep`, which writes
 * the file before it swaps the list in. The constructor feeds the saved file through the same
 * `checked`, so what `scripts_` holds has passed those rules, and `manifestEntries` can read the
 * defaulted members without testing them.
 */
#include "core/extensions/ContentScriptRegistrations.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionMatchPattern.h"

namespace mirl {

namespace {

// In bytes, 4,194,304 in all; the constructor takes a larger file as holding no registrations.
constexpr std::size_t largestFile = 4 * 1024 * 1024;

const JsonValue* idOf(const JsonValue& script) { return script.find("id"); }

// A missing or non-string id gives an empty string, which equals no stored script's id, since
// `checked` refuses empty ones.
std::string textOf(const JsonValue& script) {
    const std::string* id = stringMember(script, "id");
    return id ? *id : std::string();
}

// The ids a filter names ({"ids": [...]}); none: every one.
std::optional<std::set<std::string>> filterIDs(const JsonValue& filter, const std::string& api) {
    if (filter.isNull()) return std::nullopt;
    if (!filter.isObject()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    const JsonValue* ids = filter.find("ids");
    if (!ids || ids->isNull()) return std::nullopt;
    if (!ids->isArray()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    // An empty array gives an empty set, not nullopt: {"ids": []} selects no script, while a null
    // filter or one without ids selects them all.
    std::set<std::string> named;
    for (const auto& id : ids->asArray()) {
        if (!id.isString()) throw ExtensionCallError("Wrong arguments for " + api + ".");
        named.insert(id.asString());
    }
    return named;
}

}  // namespace

bool isContentScriptRegistrationCall(const std::string& api) {
    return api == "scripting.registerContentScripts" || api == "scripting.getRegisteredContentScripts" ||
           api == "scripting.unregisterContentScripts" || api == "scripting.updateContentScripts";
}

ContentScriptRegistrations::ContentScriptRegistrations(std::optional<std::filesystem::path> file,
                                                       FileCheck exists)
    : file_(std::move(file)), exists_(std::move(exists)) {
    if (!file_) return;
    std::ifstream in(*file_, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > largestFile) return;
    try {
        JsonValue kept = parseJson(text.str());
        if (!kept.isArray()) return;
        std::vector<JsonValue> scripts;
        std::set<std::string> seen;
        for (const auto& script : kept.asArray()) {
            // One entry that throws here, for instance because its js file is no longer in the
            // extension, drops the whole list and not just itself.
            JsonValue made = checked(script, nullptr);
            // Of entries sharing an id the first is kept, so a lookup by id has a single answer.
            if (seen.insert(textOf(made)).second) scripts.push_back(std::move(made));
        }
        scripts_ = std::move(scripts);
    } catch (const std::exception&) {
        // A damaged file registers nothing; the extension registers again as it starts.
        scripts_.clear();
    }
}

// Starts from the defaults or from `before`, lays the given members over them, then tests the
// merged result: an update may be partial, yet what comes out is complete. It throws at the first
// broken rule and stores nothing itself; that is left to the caller.
JsonValue ContentScriptRegistrations::checked(const JsonValue& given, const JsonValue* before) const {
    if (!given.isObject()) throw ExtensionCallError("Wrong arguments for scripting.registerContentScripts.");
    const JsonValue* id = idOf(given);
    if (!id || !id->isString())
        throw ExtensionCallError("Wrong arguments for scripting.registerContentScripts.");
    const std::string& name = id->asString();
    if (name.empty()) throw ExtensionCallError("Script's ID must not be empty");
    if (name[0] == '_') throw ExtensionCallError("Script's ID '" + name + "' must not start with '_'");
    // Updating with {"id": "a", "runAt": "document_start"} therefore keeps the stored matches,
    // files and world of "a" and changes only its timing.
    JsonValue made = before ? *before
                            : JsonValue::object({{"id", name},
                                                 {"matches", JsonValue::array()},
                                                 {"js", JsonValue::array()},
                                                 {"css", JsonValue::array()},
                                                 {"allFrames", false},
                                                 {"matchOriginAsFallback", false},
                                                 {"runAt", "document_idle"},
                                                 {"world", "ISOLATED"},
                                                 {"persistAcrossSessions", true}});
    auto wrong = [&] { return ExtensionCallError("Wrong arguments for scripting.registerContentScripts."); };
    for (const char* list : {"matches", "excludeMatches", "js", "css"}) {
        const JsonValue* value = given.find(list);
        // Null counts as left out and keeps the default or stored value. An array replaces the
        // stored list instead of adding to it, even when it is empty.
        if (!value || value->isNull()) continue;
        if (!value->isArray()) throw wrong();
        for (const auto& item : value->asArray())
            if (!item.isString()) throw wrong();
        made[list] = *value;
    }
    for (const char* flag : {"allFrames", "matchOriginAsFallback", "persistAcrossSessions"}) {
        const JsonValue* value = given.find(flag);
        if (!value || value->isNull()) continue;
        if (!value->isBool()) throw wrong();
        made[flag] = *value;
    }
    if (const JsonValue* runAt = given.find("runAt"); runAt && !runAt->isNull()) {
        if (!runAt->isString() ||
            (runAt->asString() != "document_start" && runAt->asString() != "document_end" &&
             runAt->asString() != "document_idle"))
            throw wrong();
        made["runAt"] = *runAt;
    }
    if (const JsonValue* world = given.find("world"); world && !world->isNull()) {
        if (!world->isString() || (world->asString() != "ISOLATED" && world->asString() != "MAIN"))
            throw wrong();
        made["world"] = *world;
    }
    // Read without adding the lists a registration leaves out.
    const JsonValue& reading = made;
    // Tested after the merge, so an update that leaves matches out is judged by the stored ones,
    // but one that gives an empty array is refused.
    if (reading["matches"].size() == 0)
        throw ExtensionCallError("Script with ID '" + name + "' must specify 'matches'");
    for (const char* list : {"matches", "excludeMatches"})
        for (const auto& pattern : reading[list].asArray())
            if (!ExtensionMatchPattern::parse(pattern.asString()))
                throw ExtensionCallError("Script with ID '" + name + "' has invalid match pattern '" +
                                         pattern.asString() + "'");
    if (reading["js"].size() == 0 && reading["css"].size() == 0)
        throw ExtensionCallError("Script with ID '" + name + "' must specify at least one js or css file.");
    // An update has its stored files looked up again too, not just the newly given ones. Without a
    // FileCheck every script is refused, since at least one file is listed by this point.
    for (const char* list : {"js", "css"})
        for (const auto& file : reading[list].asArray())
            if (!exists_ || !exists_(file.asString()))
                throw ExtensionCallError(std::string("Could not load ") +
                                         (list[0] == 'j' ? "javascript" : "css") + " '" + file.asString() +
                                         "' for script.");
    return made;
}

JsonValue ContentScriptRegistrations::perform(const std::string& api, const JsonValue& args) {
    const JsonValue& argument = args[0];
    if (api == "scripting.getRegisteredContentScripts") {
        auto ids = filterIDs(argument, api);
        JsonValue found = JsonValue::array();
        for (const auto& script : scripts_)
            if (!ids || ids->count(textOf(script))) found.push_back(script);
        return found;
    }
    if (api == "scripting.unregisterContentScripts") {
        auto ids = filterIDs(argument, api);
        // Every id is looked up before anything is removed: with only "a" stored, a filter naming
        // "a" and "b" throws for "b" and leaves "a" registered.
        if (ids)
            for (const auto& id : *ids)
                if (std::none_of(scripts_.begin(), scripts_.end(),
                                 [&](const JsonValue& script) { return textOf(script) == id; }))
                    throw ExtensionCallError("Nonexistent script ID '" + id + "'");
        std::vector<JsonValue> remaining;
        // Without an id filter nothing is carried over, which empties the list.
        for (const auto& script : scripts_)
            if (ids && !ids->count(textOf(script))) remaining.push_back(script);
        keep(std::move(remaining));
        return {};
    }
    if (!argument.isArray()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    bool update = api == "scripting.updateContentScripts";
    // The loop works on this copy, so when the third script of a call is refused, the first two
    // are discarded with it.
    std::vector<JsonValue> scripts = scripts_;
    std::set<std::string> named;
    for (const auto& given : argument.asArray()) {
        const std::string* id = given.isObject() ? stringMember(given, "id") : nullptr;
        if (!id) throw ExtensionCallError("Wrong arguments for " + api + ".");
        // Catches repeats within one call. An update needs this, as the second change would
        // otherwise be laid over the first without complaint.
        if (!named.insert(*id).second) throw ExtensionCallError("Duplicate script ID '" + *id + "'");
        auto at = std::find_if(scripts.begin(), scripts.end(),
                               [&](const JsonValue& script) { return textOf(script) == *id; });
        if (update) {
            if (at == scripts.end()) throw ExtensionCallError("Script with ID '" + *id + "' does not exist.");
            *at = checked(given, &*at);
        } else {
            if (at != scripts.end()) throw ExtensionCallError("Duplicate script ID '" + *id + "'");
            scripts.push_back(checked(given, nullptr));
        }
    }
    keep(std::move(scripts));
    return {};
}

// Takes the full new list, not a difference. The write comes first because it can throw, and
// `scripts_` must then still hold the old list. Scripts that don't persist are left out of the
// file but stay in memory.
void ContentScriptRegistrations::keep(std::vector<JsonValue> scripts) {
    if (file_) {
        JsonValue kept = JsonValue::array();
        for (const auto& script : scripts)
            if (script["persistAcrossSessions"].asBool()) kept.push_back(script);
        writeFileAtomically(*file_, writeJson(kept));
    }
    scripts_ = std::move(scripts);
}

// Translates the API's member names into manifest keys, such as runAt into run_at, which are the
// ones `contentScriptPlans` reads. The result is a snapshot: later registrations show up only in a
// new call.
JsonValue ContentScriptRegistrations::manifestEntries() const {
    JsonValue entries = JsonValue::array();
    for (const auto& script : scripts_) {
        JsonValue entry = JsonValue::object({{"matches", script["matches"]},
                                             {"js", script["js"]},
                                             {"css", script["css"]},
                                             {"all_frames", script["allFrames"]},
                                             {"run_at", script["runAt"]},
                                             {"world", script["world"]}});
        // This list has no default in `checked`, so it exists only if the extension gave one and
        // must be tested for first.
        if (script.contains("excludeMatches")) entry["exclude_matches"] = script["excludeMatches"];
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace mirl
