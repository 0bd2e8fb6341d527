/*
 * Runs the user script side of one extension: it stores registrations and world settings, turns
 * them into injection plans, and carries messages between page worlds and the extension's port.
 * handleMethod changes the stored state, and plans builds guarded sources from it for the granted
 * sites. Page messages enter through handlePageMessage and leave through the port; the port's
 * answers return through portMessage, either to a waiting reply or to an open connection. Whether
 * a world may send messages is looked up in its configuration each time, so a change takes effect
 * on documents already open. stop and portDisconnected settle the replies still waiting.
 */
#include "core/extensions/UserScriptHost.h"

#include <algorithm>
#include <set>

#include "core/base/MainQueue.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/extensions/ContentScripts.h"
#include "core/extensions/NativeMessaging.h"
#include "core/extensions/PackageError.h"

namespace mirl {

namespace {

// Also the limit for the port IDs that pages choose, which become part of the connection keys.
constexpr std::size_t longestDocumentID = 128;
constexpr std::size_t longestPortName = 8192;
// Compared with the length of the whole body written as JSON, not just of its message.
constexpr std::size_t largestBody = 2'000'000;
constexpr const char* accessDenied = "User script access denied.";
constexpr const char* unavailable = "The user script manager is unavailable.";

std::vector<std::string> stringList(const JsonValue& object, std::string_view key) {
    std::vector<std::string> out;
    const JsonValue* list = object.find(key);
    if (!list || !list->isArray()) return out;
    // Items that aren't strings are left out one by one; a missing member or one that isn't a list
    // gives an empty result.
    for (const auto& item : list->asArray())
        if (item.isString()) out.push_back(item.asString());
    return out;
}

std::string worldIDOf(const JsonValue& object) {
    const std::string* id = stringMember(object, "worldId");
    // The empty ID stands for the default world, so a script and a configuration that both lack
    // "worldId" belong together.
    return id ? *id : std::string();
}

// A JSON object of `base` with the members of `changes` put over it.
JsonValue merged(const JsonValue& base, const JsonValue& changes) {
    JsonValue out = base;
    // Only the top level is merged: a list in `changes` replaces the whole list in `base`, and
    // members it doesn't name stay.
    for (const auto& [key, value] : changes.asObject()) out[key] = value;
    return out;
}

const std::string& pageRuntimeText() {
    static const std::string text = resourceBytes("extensions/user-script-runtime.js").value_or("");
    return text;
}

bool webScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    // The comparison is case-sensitive and expects a scheme in lower case. "about:blank" gives
    // "about" and is turned down.
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ftp";
}

}  // namespace

// ---- conditions ----

namespace UserScriptConditions {

// The JSON writer escapes every "/", so a "</script>" in a literal ends nothing it is written into.
std::string jsonLiteral(const JsonValue& value) { return writeJson(value); }

namespace {

std::string escapedForRegExp(const std::string& text) {
    std::string out;
    for (char c : text) {
        // "/" needs no escape, because the result goes into a string for new RegExp and not
        // between slashes.
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace

// Translates one match pattern into a JavaScript test. A pattern without "://", or without a slash
// after the host, becomes "false" and so matches nowhere.
std::string patternCondition(const std::string& pattern) {
    if (pattern == "<all_urls>") return "/^(https?|file|ftp):$/.test(location.protocol)";
    auto separator = pattern.find("://");
    if (separator == std::string::npos) return "false";
    auto slash = pattern.find('/', separator + 3);
    if (slash == std::string::npos) return "false";
    std::string scheme = asciiLowercased(pattern.substr(0, separator));
    std::string host = asciiLowercased(pattern.substr(separator + 3, slash - separator - 3));
    std::string path = pattern.substr(slash);
    std::string schemeTest = scheme == "*" ? "/^https?:$/.test(location.protocol)"
                                           : "location.protocol === " + jsonLiteral(JsonValue(scheme + ":"));
    std::string hostTest;
    if (host == "*" || scheme == "file")
        hostTest = "true";
    else if (host.starts_with("*."))
        hostTest = "(location.hostname === " + jsonLiteral(JsonValue(host.substr(2))) +
                   " || location.hostname.endsWith(" + jsonLiteral(JsonValue(host.substr(1))) + "))";
    else
        hostTest = "location.hostname === " + jsonLiteral(JsonValue(host));
    // Escaping comes first and turns "*" into "\*", which is then replaced by ".*": the path "/a*"
    // becomes "^/a.*$". The other special characters stay escaped and match themselves. The test
    // covers path and query, not the fragment.
    std::string expression = "^" + replacedAll(escapedForRegExp(path), "\\*", ".*") + "$";
    return "(" + schemeTest + " && " + hostTest + " && new RegExp(" + jsonLiteral(JsonValue(expression)) +
           ").test(location.pathname + location.search))";
}

std::string patternsCondition(const std::vector<std::string>& patterns) {
    // No patterns means no pages; without this an empty grant list would produce "()", which isn't
    // valid JavaScript.
    if (patterns.empty()) return "(false)";
    std::vector<std::string> parts;
    for (const auto& pattern : patterns) parts.push_back(patternCondition(pattern));
    return "(" + joined(parts, " || ") + ")";
}

std::string globCondition(const std::string& glob) {
    std::string expression =
        "^" + replacedAll(replacedAll(escapedForRegExp(glob), "\\*", ".*"), "\\?", ".") + "$";
    return "new RegExp(" + jsonLiteral(JsonValue(expression)) + ").test(location.href)";
}

// The list must not be empty, as "()" would be a syntax error in the page; scriptCondition checks
// that before each call.
std::string globsCondition(const std::vector<std::string>& globs) {
    std::vector<std::string> parts;
    for (const auto& glob : globs) parts.push_back(globCondition(glob));
    return "(" + joined(parts, " || ") + ")";
}

// A page has to be in the granted sites and in the script's own matches, and then pass the
// exclusions and globs that are present. Globs are tested only here, since the engine lists built
// in plans hold match patterns alone.
std::string scriptCondition(const JsonValue& registration, const std::vector<std::string>& granted) {
    std::string out =
        patternsCondition(granted) + " && " + patternsCondition(stringList(registration, "matches"));
    if (auto excluded = stringList(registration, "excludeMatches"); !excluded.empty())
        out += " && !" + patternsCondition(excluded);
    if (auto included = stringList(registration, "includeGlobs"); !included.empty())
        out += " && " + globsCondition(included);
    if (auto excluded = stringList(registration, "excludeGlobs"); !excluded.empty())
        out += " && !" + globsCondition(excluded);
    return out;
}

}  // namespace UserScriptConditions

// ---- the host ----

UserScriptHost::UserScriptHost(Uuid recordID, std::string extensionID, std::string baseURL,
                               std::vector<std::string> permissions, std::filesystem::path root,
                               UserScriptRegistrations::SyntaxCheck syntaxCheck, MainQueue& queue)
    : recordID_(recordID),
      extensionID_(std::move(extensionID)),
      baseURL_(std::move(baseURL)),
      permissions_(std::move(permissions)),
      queue_(queue),
      registrations_(std::move(root), std::move(syntaxCheck)) {
    registrations_.load();
}

// The body runs before the members are destroyed, so `lifetime_`, which guards the queued
// timeouts, ends while the rest of the host is still whole.
UserScriptHost::~UserScriptHost() { lifetime_.end(); }

// The generation is part of the name, so a world named under another generation no longer passes
// allowsMessaging.
std::string UserScriptHost::worldName(const std::string& worldID) const {
    return "mirl.userscripts." + recordID_.toString() + "." + generation.toString() + "." + worldID;
}

std::vector<std::string> UserScriptHost::worldNames() const {
    std::vector<std::string> names;
    for (const auto& script : registrations_.scripts()) {
        const std::string* kind = stringMember(script, "world");
        // MAIN world scripts run in the page's own world, which has no name of its own here.
        if (kind && *kind == "MAIN") continue;
        auto name = worldName(worldIDOf(script));
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Reverses worldName: the name for an empty ID is the shared prefix, and what follows it is the
// world ID. A foreign prefix, a world without a configuration or a configuration without
// "messaging" all answer no.
bool UserScriptHost::allowsMessaging(const std::string& world) const {
    std::string prefix = worldName("");
    if (!world.starts_with(prefix)) return false;
    std::string worldID = world.substr(prefix.size());
    for (const auto& configuration : registrations_.configurations())
        if (worldIDOf(configuration) == worldID)
            return boolMember(configuration, "messaging").value_or(false);
    return false;
}

void UserScriptHost::changeScripts(std::vector<JsonValue> scripts) {
    // Saved first, so if saving throws, the registrations in memory stay as they were.
    // changeWorlds keeps the same order.
    registrations_.save(scripts, registrations_.configurations());
    registrations_.assign(std::move(scripts), registrations_.configurations());
}

void UserScriptHost::changeWorlds(std::vector<JsonValue> worlds) {
    registrations_.save(registrations_.scripts(), worlds);
    registrations_.assign(registrations_.scripts(), std::move(worlds));
}

JsonValue UserScriptHost::handleMethod(const std::string& method, const JsonValue& given) {
    // Tested on each call, so a host that was stopped refuses even the methods that only read.
    if (!active_ || std::find(permissions_.begin(), permissions_.end(), "userScripts") == permissions_.end())
        throw PackageError("userScripts permission was not granted.");
    const JsonValue arguments = given.isObject() ? given : JsonValue::object();
    const auto& scripts = registrations_.scripts();
    if (method == "getScripts") {
        auto ids = UserScriptRegistrations::scriptIDFilter(arguments);
        JsonValue out = JsonValue::array();
        for (const auto& script : scripts)
            if (!ids || ids->count(script["id"].asString())) out.asArray().push_back(script);
        return out;
    }
    if (method == "getWorldConfigurations") return JsonValue::array(registrations_.configurations());
    if (method == "register" || method == "update") {
        const JsonValue* entries = arguments.find("scripts");
        bool listed = entries && entries->isArray() && entries->size() >= 1 &&
                      entries->size() <= UserScriptRegistrations::mostRegistrations;
        // Each entry has to be an object before its members are looked up in the loop below.
        if (listed)
            for (const auto& entry : entries->asArray()) listed = listed && entry.isObject();
        if (!listed) throw PackageError("Expected a nonempty list of user scripts.");
        // The batch is built on a copy and stored once at the end, so an error in the third entry
        // also discards the first two.
        std::vector<JsonValue> working = scripts;
        std::set<std::string> seen;
        for (const auto& entry : entries->asArray()) {
            const std::string* id = stringMember(entry, "id");
            // The same ID twice in one call is refused for updates too, where the search in
            // `working` would find it without complaint.
            if (entry.size() == 0 || !id || !seen.insert(*id).second)
                throw PackageError("Duplicate or missing user script ID.");
            auto found = std::find_if(working.begin(), working.end(), [&](const JsonValue& script) {
                return script["id"].asString() == *id;
            });
            if (method == "update") {
                if (found == working.end()) throw PackageError("Unknown user script: " + *id);
                *found = registrations_.validatedScript(merged(*found, entry));
            } else {
                if (found != working.end()) throw PackageError("User script already registered: " + *id);
                working.push_back(registrations_.validatedScript(entry));
            }
        }
        changeScripts(std::move(working));
    } else if (method == "unregister") {
        auto ids = UserScriptRegistrations::scriptIDFilter(arguments);
        std::vector<JsonValue> kept;
        // Without a filter nothing is kept, so the call removes all scripts.
        if (ids)
            for (const auto& script : scripts)
                if (!ids->count(script["id"].asString())) kept.push_back(script);
        changeScripts(std::move(kept));
    } else if (method == "configureWorld" || method == "resetWorldConfiguration") {
        const auto& worlds = registrations_.configurations();
        std::string worldID;
        JsonValue checked;
        if (method == "configureWorld") {
            const std::string* given = stringMember(arguments, "worldId");
            worldID = given ? *given : "";
            auto base = std::find_if(worlds.begin(), worlds.end(),
                                     [&](const JsonValue& world) { return worldIDOf(world) == worldID; });
            // New settings go over the stored ones, so a call that names only one setting leaves
            // the others of that world alone.
            checked = UserScriptRegistrations::validatedWorldConfiguration(
                merged(base == worlds.end() ? JsonValue::object() : *base, arguments));
        } else {
            // The arguments are validated only to obtain the world ID; nothing else in them is
            // used.
            worldID = worldIDOf(UserScriptRegistrations::validatedWorldConfiguration(arguments));
        }
        std::vector<JsonValue> kept;
        for (const auto& world : worlds)
            if (worldIDOf(world) != worldID) kept.push_back(world);
        if (method == "configureWorld") kept.push_back(std::move(checked));
        changeWorlds(std::move(kept));
    } else {
        throw PackageError("Unsupported userScripts method: " + method);
    }
    // Comes after the new state is stored, because prune asks allowsMessaging about each open
    // connection. The listener is told last, when the connections already fit the new settings.
    prune();
    if (changed) changed();
    return JsonValue();
}

std::vector<UserScriptPlan> UserScriptHost::plans(const std::vector<std::string>& granted,
                                                  const std::vector<std::string>& denied) const {
    using namespace UserScriptConditions;
    std::vector<UserScriptPlan> out;
    std::vector<std::string> grantTexts = granted;
    // Sorted so that the same set of grants gives the same generated source, whatever order it
    // arrives in.
    std::sort(grantTexts.begin(), grantTexts.end());
    std::vector<std::string> refusals;
    addEngineForms(refusals, denied);
    std::vector<std::string> grantForms;
    addEngineForms(grantForms, granted);
    std::set<std::string> worldsSeen;
    for (const auto& script : registrations_.scripts()) {
        std::string source;
        try {
            source = registrations_.resolvedSource(script["js"]);
        } catch (const std::exception&) {
            // A file removed since it was registered leaves only its own script out.
            continue;
        }
        const std::string* kind = stringMember(script, "world");
        bool mainWorld = kind && *kind == "MAIN";
        std::string world = mainWorld ? std::string() : worldName(worldIDOf(script));
        // Which pages a script reaches is the engine's to enforce, where the page's own script
        // can't change the test.
        auto allowList = engineAllowList(stringList(script, "matches"), granted);
        // Skipping before the world is marked as seen matters: a script that reaches no page must
        // not use up its world's one chance to get the runtime.
        if (allowList.empty()) continue;
        // The messaging runtime goes in once per world, ahead of the first script planned for it,
        // so it stands before the scripts that call it. It is limited by the grants as a whole and
        // not by that script's matches, because other scripts share the world.
        if (!mainWorld && worldsSeen.insert(world).second && allowsMessaging(world) && !grantForms.empty()) {
            JsonValue config = JsonValue::object(
                {{"arch", platformInfo()["arch"]}, {"baseURL", baseURL_}, {"id", extensionID_}});
            std::string runtime = pageRuntimeText();
            // 15 is the length of the placeholder. Only its first occurrence is replaced, in a
            // copy, so the cached runtime text stays reusable.
            if (auto at = runtime.find("__MIRL_CONFIG__"); at != std::string::npos)
                runtime.replace(at, 15, jsonLiteral(config));
            out.push_back({"if (" + patternsCondition(grantTexts) + ") {\n" + runtime + "\n}", world, true,
                           true, grantForms, refusals});
        }
        UserScriptPlan plan;
        // The line break after the source keeps a closing line comment in the script from
        // swallowing the brace.
        plan.source = "if (" + scriptCondition(script, grantTexts) + ") {\n" + source + "\n}";
        plan.world = world;
        plan.documentStart = script["runAt"].asString() == "document_start";
        plan.allFrames = boolMember(script, "allFrames").value_or(false);
        plan.allowList = std::move(allowList);
        // The script's own exclusions and the sites denied to the extension go into one list, so
        // either of them is enough to keep the script out.
        addEngineForms(plan.blockList, stringList(script, "excludeMatches"));
        addEngineForms(plan.blockList, denied);
        out.push_back(std::move(plan));
    }
    return out;
}

// ---- messages ----

void UserScriptHost::send(const JsonValue& message) const {
    if (port_) port_(message);
}

void UserScriptHost::request(JsonValue message, Reply reply) {
    // Without a port, or with too many replies waiting, the caller is answered at once and nothing
    // is stored.
    if (!port_ || pending_.size() >= mostPending) return reply(std::nullopt, std::string(unavailable));
    std::string id = Uuid::make().toString();
    message["requestID"] = id;
    // Stored before sending, so an answer that arrives while send is still running finds its
    // reply.
    pending_[id] = std::move(reply);
    send(message);
    queue_.postAfter(requestTimeout, lifetime_.guard([id](UserScriptHost& self) {
        auto found = self.pending_.find(id);
        // The timer isn't cancelled when an answer comes; it then finds no entry and does nothing.
        if (found == self.pending_.end()) return;
        // Taken out of the map before it is called, so it can run only once, even if it leads back
        // into the host.
        auto waiting = std::move(found->second);
        self.pending_.erase(found);
        waiting(std::nullopt, std::string("User script message timed out."));
    }));
}

void UserScriptHost::handlePageMessage(const UserScriptFrame& frame, const JsonValue& body, Answer answer) {
    // Holds `answer` by reference, so it may be used only until this method returns. The
    // sendMessage callback runs later and takes a copy instead.
    auto fail = [&](const std::string& text) { answer(false, JsonValue(text)); };
    const std::string* documentID = body.isObject() ? stringMember(body, "documentID") : nullptr;
    const std::string* operation = body.isObject() ? stringMember(body, "operation") : nullptr;
    // Who is speaking comes from `frame`; the body supplies only the document ID and the request.
    // All these failures give the same answer, which doesn't tell the page which test it failed.
    if (!active_ || !frame.attached || !allowsMessaging(frame.world) || frame.url.empty() ||
        !frame.reachable || !webScheme(frame.url) || !documentID || documentID->size() > longestDocumentID ||
        !operation || writeJson(body).size() > largestBody)
        return fail(accessDenied);
    // View, world and document ID together name a client, so equal document IDs in two views stay
    // apart.
    std::string clientKey = frame.view + "." + frame.world + "." + *documentID;
    if (*operation == "closeDocument") {
        for (auto it = connections_.begin(); it != connections_.end();) {
            // Closes the document's ports, telling the manager about each one, before the client
            // itself is forgotten.
            if (it->second.client.documentID == *documentID && it->second.client.frame.view == frame.view) {
                send(JsonValue::object({{"operation", "disconnect"}, {"portID", it->first}}));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
        clients_.erase(clientKey);
        return answer(true, JsonValue());
    }
    auto known = clients_.find(clientKey);
    // A client is recorded on its first message and again when its URL changes, so the sender
    // shown to the manager has the current address. Entries leave through closeDocument, detach or
    // stop.
    if (known == clients_.end() || known->second.frame.url != frame.url) {
        if (clients_.size() >= mostClients) return fail("User script frame limit exceeded.");
        // The sender is the frame the web process reports, so no page can speak for another.
        JsonValue sender = JsonValue::object(
            {{"frameId", frame.mainFrame ? std::int64_t{0} : static_cast<std::int64_t>(frame.frameID)},
             {"url", frame.url},
             {"id", extensionID_}});
        // The member is present only when the frame belongs to a known tab.
        if (frame.tab) sender["tab"] = JsonValue::object({{"id", *frame.tab}});
        known = clients_.insert_or_assign(clientKey, Client{frame, std::move(sender), *documentID}).first;
    }
    const Client& client = known->second;
    const JsonValue* message = body.find("message");
    JsonValue carried = message ? *message : JsonValue();
    if (*operation == "sendMessage")
        return request(JsonValue::object(
                           {{"operation", "sendMessage"}, {"sender", client.sender}, {"message", carried}}),
                       [answer](std::optional<JsonValue> value, std::optional<std::string> error) {
                           if (error) return answer(false, JsonValue(*error));
                           answer(true, value ? *value : JsonValue());
                       });
    const std::string* portID = stringMember(body, "portID");
    if (*operation == "connect") {
        const std::string* name = stringMember(body, "name");
        if (!portID || portID->size() > longestDocumentID || connections_.size() >= mostConnections ||
            !name || name->size() > longestPortName)
            return fail("Invalid userscript port.");
        // The page picks only the last part of the key, so two documents can both use port "1"
        // without meeting. The manager sees the full key, while `localID` keeps the page's own
        // name for messages going back.
        std::string key = clientKey + "." + *portID;
        // A second connect with the same port ID from the same document replaces the earlier
        // entry.
        connections_.insert_or_assign(key, Connection{client, *portID});
        send(JsonValue::object(
            {{"operation", "connect"}, {"sender", client.sender}, {"portID", key}, {"name", *name}}));
        return answer(true, JsonValue());
    }
    if (*operation == "postMessage" || *operation == "disconnect") {
        // The key is built from the sender's own client key, so a page can't name a port that
        // another document opened.
        auto found = portID ? connections_.find(clientKey + "." + *portID) : connections_.end();
        if (found == connections_.end() || found->second.client.frame.view != frame.view)
            return fail("Unknown userscript port.");
        send(JsonValue::object({{"operation", *operation}, {"portID", found->first}, {"message", carried}}));
        if (*operation == "disconnect") connections_.erase(found);
        return answer(true, JsonValue());
    }
    fail("Unsupported userscript message.");
}

void UserScriptHost::attachPort(std::function<void(const JsonValue&)> send) { port_ = std::move(send); }

void UserScriptHost::portMessage(const JsonValue& message) {
    if (!active_ || !message.isObject()) return;
    if (const std::string* id = stringMember(message, "requestID")) {
        auto found = pending_.find(*id);
        // An ID that isn't waiting any more, for instance after a timeout, isn't an error: the
        // message falls through and is treated as a port message if it has those members.
        if (found != pending_.end()) {
            auto waiting = std::move(found->second);
            pending_.erase(found);
            const JsonValue* value = message.find("value");
            const std::string* error = stringMember(message, "error");
            waiting(value ? std::optional<JsonValue>(*value) : std::nullopt,
                    error ? std::optional<std::string>(*error) : std::nullopt);
            return;
        }
    }
    const std::string* portID = stringMember(message, "portID");
    const std::string* operation = stringMember(message, "operation");
    if (!portID || !operation) return;
    auto found = connections_.find(*portID);
    if (found == connections_.end()) return;
    // A copy, because the entry may be erased on the next line while its frame and local ID are
    // still needed for delivery.
    Connection connection = found->second;
    if (*operation == "portDisconnect") connections_.erase(found);
    const JsonValue* carried = message.find("message");
    // Checked again for each message, so a world whose messaging was switched off receives nothing
    // more.
    if (deliver && allowsMessaging(connection.client.frame.world))
        deliver(connection.client.frame, *operation, connection.localID, carried ? *carried : JsonValue());
}

void UserScriptHost::failPending(const std::string& text) {
    // The replies are moved out first, so one that makes a new request adds to the emptied map and
    // not to the one being walked.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& [id, reply] : waiting) reply(std::nullopt, text);
}

void UserScriptHost::portDisconnected() {
    if (!port_) return;
    // Cleared before the replies run, so a request made from one of them is refused at once. Known
    // clients are kept and can connect again after a new attachPort.
    port_ = nullptr;
    failPending("The user script manager disconnected.");
    auto open = std::move(connections_);
    connections_.clear();
    for (const auto& [key, connection] : open)
        if (deliver) deliver(connection.client.frame, "portDisconnect", connection.localID, JsonValue());
}

// Only the manager is told here, since the page side goes with the view. Requests still waiting
// stay until an answer or their timeout.
void UserScriptHost::detach(const std::string& view) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (it->second.client.frame.view == view) {
            send(JsonValue::object({{"operation", "disconnect"}, {"portID", it->first}}));
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(clients_, [&](const auto& entry) { return entry.second.frame.view == view; });
}

void UserScriptHost::prune() {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (allowsMessaging(it->second.client.frame.world)) {
            ++it;
            continue;
        }
        // Delivered directly, because these connections are in worlds where messaging is now off,
        // and portMessage would drop the notice. Both ends hear of the close before the entry
        // goes.
        if (deliver) deliver(it->second.client.frame, "portDisconnect", it->second.localID, JsonValue());
        send(JsonValue::object({{"operation", "disconnect"}, {"portID", it->first}}));
        it = connections_.erase(it);
    }
}

void UserScriptHost::stop() {
    if (!active_) return;
    // The notices have to go out while the port is still set; after it is cleared, send does
    // nothing.
    for (const auto& [key, connection] : connections_)
        send(JsonValue::object({{"operation", "disconnect"}, {"portID", key}}));
    // Set before the waiting replies are failed, so a page message triggered by one of them
    // already meets a stopped host.
    active_ = false;
    port_ = nullptr;
    failPending("The user script manager was disabled.");
    clients_.clear();
    connections_.clear();
}

}  // namespace mirl
