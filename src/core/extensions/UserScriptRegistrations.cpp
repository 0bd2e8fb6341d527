/*
 * Checks, saves and reloads a set of user script registrations, kept as one JSON file under
 * `root_`. Registrations pass through `validatedScript`, which rebuilds them from known members
 * and has `resolvedSource` join their code and files to prove that they can be read. `load` runs
 * the stored scripts and worlds through these same checks before replacing `scripts_` and
 * `configurations_`. `save` writes the lists it is given, checking only counts and size and
 * leaving those two members alone, so an unvalidated entry would only be refused at the next
 * `load`. Refused data throws PackageError, while many file system failures surface as
 * std::system_error.
 */
#include "core/extensions/UserScriptRegistrations.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionMatchPattern.h"
#include "core/extensions/PackageError.h"
#include "core/extensions/PackageRewriting.h"

namespace mirl {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t mostEntries = 1000;
// The ID and glob limits are compared with `size()`, so they count bytes, not characters.
constexpr std::size_t longestID = 1024;
constexpr std::size_t longestWorldID = 256;
constexpr std::size_t longestGlob = 8192;
// Compared as whole strings: another order or spacing of the same directives is refused.
constexpr const char* permittedPolicies[] = {"script-src 'self' 'unsafe-inline' *",
                                             "script-src 'self' 'unsafe-inline' 'unsafe-eval' *"};
constexpr const char* invalidStore = "Invalid saved user script registrations.";

// A null pointer, meaning an absent member, fails the check, while an empty array passes. Callers
// that need at least one entry must test the size themselves.
bool isStringList(const JsonValue* value, std::size_t most) {
    if (!value || !value->isArray() || value->size() > most) return false;
    for (const auto& item : value->asArray())
        if (!item.isString()) return false;
    return true;
}

bool isObjectList(const JsonValue* value, std::size_t most) {
    if (!value || !value->isArray() || value->size() > most) return false;
    for (const auto& item : value->asArray())
        if (!item.isObject()) return false;
    return true;
}

// Sets a member, keeping its place when it is there already.
void put(JsonValue& object, const std::string& key, JsonValue value) {
    for (auto& member : object.asObject())
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    // An object is a list of pairs, so appending without the search above could leave two members
    // with the same key.
    object.asObject().emplace_back(key, std::move(value));
}

// Binary mode keeps the bytes as they are on disk, with no line ending conversion.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Nothing is read from disk here; that waits for `load`.
UserScriptRegistrations::UserScriptRegistrations(fs::path root, SyntaxCheck syntaxCheck)
    : root_(std::move(root)), syntaxCheck_(std::move(syntaxCheck)) {}

// Copies only the three members it checks, so unknown ones are dropped and absent ones stay
// absent. An empty worldId passes; one beginning with an underscore does not.
JsonValue UserScriptRegistrations::validatedWorldConfiguration(const JsonValue& configuration) {
    JsonValue out = JsonValue::object();
    if (const JsonValue* id = configuration.find("worldId")) {
        if (!id->isString() || id->asString().starts_with('_') || id->asString().size() > longestWorldID)
            throw PackageError("Invalid user script world ID.");
        put(out, "worldId", *id);
    }
    if (const JsonValue* messaging = configuration.find("messaging")) {
        if (!messaging->isBool()) throw PackageError("Invalid messaging setting.");
        put(out, "messaging", *messaging);
    }
    if (const JsonValue* policy = configuration.find("csp")) {
        if (!policy->isString() || policy->asString().size() > longestGlob)
            throw PackageError("Invalid user script content security policy.");
        bool permitted = false;
        for (const char* allowed : permittedPolicies) permitted = permitted || policy->asString() == allowed;
        if (!permitted) throw PackageError("Custom restrictive user script CSP is unsupported by WebKit.");
        put(out, "csp", *policy);
    }
    return out;
}

// Joins the sources in list order, reading files afresh on each call, so the result follows later
// changes to them.
std::string UserScriptRegistrations::resolvedSource(const JsonValue& sources) const {
    std::string result;
    if (!sources.isArray()) throw PackageError("Invalid user script source.");
    for (const auto& source : sources.asArray()) {
        const JsonValue* code = source.isObject() ? source.find("code") : nullptr;
        const JsonValue* file = source.isObject() ? source.find("file") : nullptr;
        // Equal tests mean both members are present or both are missing. An entry that isn't an
        // object has neither and fails here too.
        if ((code != nullptr) == (file != nullptr))
            throw PackageError("Each user script source needs exactly one of code or file.");
        std::string piece;
        if (code) {
            if (!code->isString()) throw PackageError("Invalid user script source.");
            piece = code->asString();
        } else {
            auto path = file->isString() ? safeRelativePath(file->asString()) : std::nullopt;
            if (!path) throw PackageError("Unsafe user script resource path.");
            std::error_code error;
            auto base = fs::canonical(root_ / "runtime", error);
            if (error) throw std::system_error(error, (root_ / "runtime").string());
            // `canonical` resolves symbolic links and needs the file to exist, so the prefix test
            // below judges where the path really leads, not how it was written.
            auto target = fs::canonical(base / *path, error);
            if (error) throw std::system_error(error, (base / *path).string());
            std::string prefix = base.string() + "/";
            auto size = fs::file_size(target, error);
            if (!target.string().starts_with(prefix) || error || size > largestSource)
                throw PackageError("Unsafe or oversized user script resource.");
            piece = readText(target);
        }
        if (result.size() + piece.size() > largestSource)
            throw PackageError("User script exceeds the source size limit.");
        result += piece;
        // The newline keeps a piece that ends in a line comment from swallowing the start of the
        // next: "a() // x" and "b()" stay on separate lines.
        result += '\n';
    }
    return result;
}

// Returns a cleaned copy holding known members only. The js list is kept as given, not as resolved
// text, so file sources stay references.
JsonValue UserScriptRegistrations::validatedScript(const JsonValue& registration) const {
    const JsonValue* id = registration.isObject() ? registration.find("id") : nullptr;
    const JsonValue* matches = registration.isObject() ? registration.find("matches") : nullptr;
    const JsonValue* js = registration.isObject() ? registration.find("js") : nullptr;
    if (!id || !id->isString() || id->asString().empty() || id->asString().size() > longestID ||
        id->asString().starts_with('_') || !isStringList(matches, mostEntries) || matches->size() == 0 ||
        !isObjectList(js, mostEntries) || js->size() == 0)
        throw PackageError("Invalid user script ID, matches, or JavaScript sources.");
    JsonValue out = JsonValue::object({{"id", *id}, {"matches", *matches}, {"js", *js}});
    // `matches` is already in `out`, but its patterns are parsed only here; `put` then replaces it
    // in place.
    for (const char* key : {"matches", "excludeMatches"}) {
        const JsonValue* list = registration.find(key);
        if (!list) continue;
        if (!isStringList(list, mostEntries)) throw PackageError("Invalid user script match patterns.");
        for (const auto& pattern : list->asArray())
            if (!ExtensionMatchPattern::parse(pattern.asString()))
                throw PackageError("“" + pattern.asString() + "” is not a valid match pattern.");
        put(out, key, *list);
    }
    for (const char* key : {"includeGlobs", "excludeGlobs"}) {
        const JsonValue* list = registration.find(key);
        if (!list) continue;
        if (!isStringList(list, mostEntries)) throw PackageError("Invalid user script globs.");
        for (const auto& glob : list->asArray())
            if (glob.asString().size() > longestGlob) throw PackageError("Invalid user script globs.");
        put(out, key, *list);
    }
    if (const JsonValue* allFrames = registration.find("allFrames")) {
        if (!allFrames->isBool()) throw PackageError("Invalid allFrames setting.");
        put(out, "allFrames", *allFrames);
    }
    const std::string* runAt = stringMember(registration, "runAt");
    const std::string* world = stringMember(registration, "world");
    // Defaults are written into the result, so a validated registration always states runAt and
    // world.
    std::string time = runAt ? *runAt : "document_idle";
    std::string kind = world ? *world : "USER_SCRIPT";
    if ((time != "document_start" && time != "document_end" && time != "document_idle") ||
        (kind != "USER_SCRIPT" && kind != "MAIN"))
        throw PackageError("Invalid user script execution time or world.");
    put(out, "runAt", time);
    put(out, "world", kind);
    if (const JsonValue* worldID = registration.find("worldId")) {
        if (kind == "MAIN") throw PackageError("MAIN scripts cannot specify worldId.");
        // Wrapping the ID in a configuration of its own applies the same rules as for configured
        // worlds.
        auto checked = validatedWorldConfiguration(JsonValue::object({{"worldId", *worldID}}));
        put(out, "worldId", checked["worldId"]);
    }
    // Resolved even without a syntax checker, since this is what rejects bad paths, missing files
    // and oversized sources.
    auto source = resolvedSource(*js);
    if (syntaxCheck_)
        if (auto failure = syntaxCheck_(source)) throw PackageError("User script syntax error: " + *failure);
    return out;
}

// No ids member gives nullopt, while an empty list gives an empty set, so callers can tell "no
// filter" from "nothing selected". Repeated IDs collapse into one.
std::optional<std::set<std::string>> UserScriptRegistrations::scriptIDFilter(const JsonValue& arguments) {
    const JsonValue* ids = arguments.isObject() ? arguments.find("ids") : nullptr;
    if (!ids) return std::nullopt;
    if (!isStringList(ids, SIZE_MAX)) throw PackageError("Invalid user script IDs.");
    std::set<std::string> out;
    for (const auto& id : ids->asArray()) out.insert(id.asString());
    return out;
}

void UserScriptRegistrations::save(const std::vector<JsonValue>& scripts,
                                   const std::vector<JsonValue>& worlds) const {
    if (scripts.size() > mostRegistrations || worlds.size() > mostWorlds)
        throw PackageError("User script registration limit exceeded.");
    // Counts the distinct worlds that scripts name, with or without a configuration. Scripts
    // without a worldId share the empty name: IDs "a", "a" and none make two worlds.
    std::set<std::string> worldIDs;
    for (const auto& script : scripts) {
        const std::string* id = stringMember(script, "worldId");
        worldIDs.insert(id ? *id : "");
    }
    if (worldIDs.size() > mostWorlds) throw PackageError("User script registration limit exceeded.");
    auto json = writeJson(
        JsonValue::object({{"scripts", JsonValue::array(scripts)}, {"worlds", JsonValue::array(worlds)}}));
    // `load` refuses a file above this same limit, so it is tested before the old file is
    // replaced.
    if (json.size() > largestStore) throw PackageError("User script storage limit exceeded.");
    // The registrations may hold the extension's own code: for this user only.
    writeFileAtomically(root_ / userScriptsFileName, json, 0600);
}

void UserScriptRegistrations::load() {
    auto file = root_ / userScriptsFileName;
    std::error_code error;
    // Does not follow links, so a symbolic link in the store's place is seen as such and refused
    // below as not a regular file.
    auto status = fs::symlink_status(file, error);
    if (error && error != std::errc::no_such_file_or_directory) throw std::system_error(error, file.string());
    // A missing file is a normal state and means no registrations.
    if (!fs::exists(status)) {
        scripts_.clear();
        configurations_.clear();
        return;
    }
    if (!fs::is_regular_file(status)) throw PackageError(invalidStore);
    auto size = fs::file_size(file, error);
    if (error || size > largestStore) throw PackageError(invalidStore);
    JsonValue stored = parseJson(readText(file));
    const JsonValue* scripts = stored.isObject() ? stored.find("scripts") : nullptr;
    const JsonValue* worlds = stored.isObject() ? stored.find("worlds") : nullptr;
    if (!isObjectList(scripts, mostRegistrations) || !isObjectList(worlds, mostWorlds))
        throw PackageError(invalidStore);
    std::vector<JsonValue> checkedScripts;
    std::set<std::string> ids;
    for (const auto& script : scripts->asArray()) {
        // Validation resolves sources again, so one script whose file has vanished makes the whole
        // load throw.
        auto checked = validatedScript(script);
        if (!ids.insert(checked["id"].asString()).second)
            throw PackageError("Duplicate saved user script IDs.");
        checkedScripts.push_back(std::move(checked));
    }
    std::vector<JsonValue> checkedWorlds;
    for (const auto& world : worlds->asArray()) checkedWorlds.push_back(validatedWorldConfiguration(world));
    // Assigned only once everything has passed, so a throw above leaves the earlier registrations
    // in place.
    scripts_ = std::move(checkedScripts);
    configurations_ = std::move(checkedWorlds);
}

}  // namespace mirl
