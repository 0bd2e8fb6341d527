/*
 * Turns declarativeNetRequest rules, given as JSON, into one JSON content rule list for the web
 * engine. readRule takes one rule at a time, checks its members through the small helpers above it
 * and translates them into engine triggers plus one action; a rule that fails a check throws
 * Refused. compileDeclarativeNetRequestRules catches that, records the reason and goes on with the
 * next rule, then sorts the accepted rules and writes them out, since their order in the list
 * carries precedence. The urlFilter translation and the regular-expression check are public
 * functions that readRule also calls; they report failure in their result instead of throwing.
 * Nothing but constant tables outlives a call.
 */
#include "core/extensions/DeclarativeNetRequest.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace mirl {

namespace {

// Thrown while one rule is read; the rule is refused with the text.
struct Refused {
    std::string reason;
};

// Since this never returns, callers use it as a guard: code after `if (!p) refuse(...)` may
// dereference p. It must run under the try block in compileDeclarativeNetRequestRules, the one
// place that catches Refused.
[[noreturn]] void refuse(std::string reason) { throw Refused{std::move(reason)}; }

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and pass
// the test. An empty text counts as ASCII, so callers check for emptiness themselves.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Compares plain ASCII ranges, so the result doesn't depend on the locale. Header names use it to
// accept characters, the regular-expression check to refuse escapes such as "\d".
bool isAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The engine's expressions treat these as syntax.
std::string escapedLiteral(std::string_view text) {
    // A backslash goes before each syntax character and the rest is copied: "a.b" becomes "a\.b",
    // so the dot matches just a dot.
    std::string out;
    for (char c : text) {
        if (std::string_view(".*+?()[]{}\\^$|").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Any scheme, then the host with any subdomains of `domain`: the start of a URL on the domain.
constexpr std::string_view hostPrefix = "^[^:]+://+([^/:]+\\.)?";
// What "^" stands for: anything but a letter, a digit or one of "_-.%".
constexpr std::string_view separator = "[^a-zA-Z0-9_.%-]";

std::string domainPattern(const std::string& domain) {
    return std::string(hostPrefix) + escapedLiteral(domain) + "[:/]";
}

// Treats a JSON null like a missing member, so callers have one case to handle. The pointer refers
// into `object` and is valid only as long as that is.
const JsonValue* member(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

// A list member; the lists of what a rule leaves out may be empty, the others not.
std::vector<std::string> stringList(const JsonValue& object, std::string_view key, bool lowerCase = false) {
    // A missing list and an empty "excluded..." list both come back empty. A caller that must tell
    // them apart, as resourceScopes does, has to ask member() itself.
    const JsonValue* value = member(object, key);
    if (!value) return {};
    if (!value->isArray()) refuse(std::string(key) + " must be a list of texts");
    if (value->asArray().empty() && !key.starts_with("excluded"))
        refuse(std::string(key) + " must not be empty");
    std::vector<std::string> list;
    for (const auto& item : value->asArray()) {
        if (!item.isString()) refuse(std::string(key) + " must be a list of texts");
        std::string text = item.asString();
        // Folds ASCII letters only; other bytes pass unchanged, and domainList refuses them
        // afterwards.
        if (lowerCase)
            for (auto& c : text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        list.push_back(std::move(text));
    }
    return list;
}

// Domains are lower-cased before the checks, so "Example.COM" is taken as "example.com". The
// characters "/", ":" and "*" are refused, which rules out whole URLs, ports and wildcards:
// "example.com:80" and "*.example.com" both fail. What passes is later escaped and put into a URL
// pattern as literal text.
std::vector<std::string> domainList(const JsonValue& condition, std::string_view key) {
    auto domains = stringList(condition, key, true);
    for (const auto& domain : domains)
        if (domain.empty() || !isASCII(domain) || domain.find_first_of("/:*") != std::string::npos)
            refuse(std::string(key) + " holds “" + domain +
                   "”, which is no canonical domain (write names in punycode)");
    return domains;
}

// The documented resource types and what the engine calls them; main_frame and sub_frame are
// both documents, told apart by the load context.
const std::map<std::string, std::vector<std::string>>& engineResourceTypes() {
    // Also the list of accepted names: resourceScopes refuses a type that is no key here. Adding a
    // type changes the size that its everyOther test counts against.
    static const std::map<std::string, std::vector<std::string>> types = {
        {"main_frame", {"document"}},
        {"sub_frame", {"document"}},
        {"stylesheet", {"style-sheet"}},
        {"script", {"script"}},
        {"image", {"image", "svg-document"}},
        {"font", {"font"}},
        {"xmlhttprequest", {"fetch", "raw"}},
        {"ping", {"ping"}},
        {"media", {"media"}},
        {"websocket", {"websocket"}},
        // The engine doesn't tell these apart: each reads as its "other".
        {"object", {"other"}},
        {"csp_report", {"other"}},
        {"webtransport", {"other"}},
        {"webbundle", {"other"}},
        {"other", {"other"}},
    };
    return types;
}

// The engine's methods; the documented "other" has no counterpart.
const std::array<std::string_view, 8> engineMethods = {"connect", "delete", "get",  "head",
                                                       "options", "patch",  "post", "put"};

// The resource-type and load-context parts of the triggers a rule needs.
struct ResourceScope {
    std::vector<std::string> types;  // empty: every type
    // Set to "top-frame" or "child-frame" when a document scope covers just one of main_frame and
    // sub_frame; otherwise no load context is written.
    std::optional<std::string> loadContext;
};

// Reduces the two type lists to one set of documented names, then splits it into scopes, each of
// which becomes a trigger of its own. The split is needed because a load context applies to the
// whole trigger: "script" and "main_frame" together can't share one without limiting the scripts
// to the top frame as well.
std::vector<ResourceScope> resourceScopes(const JsonValue& condition) {
    const auto& known = engineResourceTypes();
    std::set<std::string> chosen;
    auto read = [&](std::string_view key) {
        auto list = stringList(condition, key);
        for (const auto& type : list)
            if (!known.contains(type)) refuse("“" + type + "” is no resource type");
        return list;
    };
    auto types = read("resourceTypes");
    auto excluded = read("excludedResourceTypes");
    if (!types.empty() && !excluded.empty())
        refuse("resourceTypes and excludedResourceTypes can’t both be given");
    if (!types.empty()) {
        // A set drops repeated names, so a type listed twice yields no second trigger and doesn't
        // disturb the count below.
        chosen.insert(types.begin(), types.end());
    } else {
        // Starts from every known type and takes away. With neither list given, 14 of the 15 types
        // stay, all but main_frame; with `excludedResourceTypes: []` all 15 stay.
        for (const auto& [type, engine] : known) chosen.insert(type);
        // Without either list a rule leaves pages alone; a list of exclusions, even empty, doesn't.
        if (!member(condition, "excludedResourceTypes")) chosen.erase("main_frame");
        for (const auto& type : excluded) chosen.erase(type);
        if (chosen.empty()) refuse("the rule excludes every resource type");
    }
    // The frame types leave the set here, since both map to "document" and need a load context to
    // tell them apart. What remains in `chosen` can be translated by name alone.
    bool top = chosen.erase("main_frame") > 0;
    bool child = chosen.erase("sub_frame") > 0;
    // Several documented types may share an engine name, so a set is used: "csp_report" and
    // "other" together give a single "other".
    std::set<std::string> engine;
    for (const auto& type : chosen)
        for (const auto& name : known.at(type)) engine.insert(name);
    // The 2 stands for main_frame and sub_frame, erased above: with 15 known types, this is true
    // when the 13 others are all chosen.
    bool everyOther = chosen.size() == known.size() - 2;
    std::vector<ResourceScope> scopes;
    if (top && child) {
        // A scope without types makes readRule leave out "resource-type", so the trigger isn't
        // limited by type at all.
        if (everyOther) return {ResourceScope{}};
        engine.insert("document");
        // With both frame types chosen, "document" needs no load context, so one scope holds
        // everything.
        return {ResourceScope{{engine.begin(), engine.end()}, std::nullopt}};
    }
    // For "script" and "main_frame" this gives two scopes: {script} with no load context, then
    // {document} in the top frame.
    if (!engine.empty()) scopes.push_back({{engine.begin(), engine.end()}, std::nullopt});
    if (top) scopes.push_back({{"document"}, "top-frame"});
    if (child) scopes.push_back({{"document"}, "child-frame"});
    return scopes;
}

// Gives one entry per trigger variant. Names are lower-cased first, so "GET" and "get" are the
// same method. "other" is refused in requestMethods but tolerated in excludedRequestMethods, where
// leaving it out agrees with listing just the engine's named methods.
std::vector<std::optional<std::string>> methodScopes(const JsonValue& condition) {
    auto methods = stringList(condition, "requestMethods", true);
    auto excluded = stringList(condition, "excludedRequestMethods", true);
    if (!methods.empty() && !excluded.empty())
        refuse("requestMethods and excludedRequestMethods can’t both be given");
    auto check = [](const std::string& method) {
        if (method == "other") refuse("the engine can’t tell the method “other” apart");
        if (std::find(engineMethods.begin(), engineMethods.end(), method) == engineMethods.end())
            refuse("“" + method + "” is no request method");
    };
    for (const auto& method : methods) check(method);
    for (const auto& method : excluded)
        if (method != "other") check(method);
    // One entry without a value, not an empty list: the trigger loop in readRule multiplies by
    // this list, and the single entry makes it run once without a "request-method".
    if (methods.empty() && excluded.empty()) return {std::nullopt};
    std::vector<std::optional<std::string>> scopes;
    // Walking the engine's table instead of the rule's list fixes the order and drops duplicates.
    // Excluding "get" and "head" leaves six entries: connect, delete, options, patch, post and
    // put.
    for (auto method : engineMethods) {
        bool listed = std::find(methods.begin(), methods.end(), method) != methods.end();
        bool left = std::find(excluded.begin(), excluded.end(), method) != excluded.end();
        if (methods.empty() ? !left : listed) scopes.emplace_back(std::string(method));
    }
    return scopes;
}

// The actions by their strength at one priority: a later one wins.
enum class ActionKind { modifyHeaders, redirect, upgradeScheme, block, allowAllRequests, allow };

// The lookup is exact, including letter case: "Block" is refused. The returned kind steers the
// translation and the sorting, while the text itself is kept in ReadRule for the origins.
ActionKind actionKind(const std::string& type) {
    static const std::map<std::string, ActionKind> kinds = {
        {"block", ActionKind::block},
        {"allow", ActionKind::allow},
        {"allowAllRequests", ActionKind::allowAllRequests},
        {"upgradeScheme", ActionKind::upgradeScheme},
        {"redirect", ActionKind::redirect},
        {"modifyHeaders", ActionKind::modifyHeaders},
    };
    auto found = kinds.find(type);
    if (found == kinds.end()) refuse("“" + type + "” is no action type");
    return found->second;
}

bool isHeaderName(const std::string& name) {
    // Needed because all_of is true for an empty range, which would let an empty name through.
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isAlphanumeric(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// Translates one list of header changes. A missing list gives a default JsonValue, which readRule
// recognises by isNull; a list that is present but empty is refused. One bad entry refuses the
// whole rule, as refuse() leaves through readRule.
JsonValue headerChanges(const JsonValue& action, std::string_view key) {
    const JsonValue* list = member(action, key);
    if (!list) return {};
    if (!list->isArray() || list->asArray().empty())
        refuse(std::string(key) + " must be a list of header changes");
    JsonValue changes = JsonValue::array();
    for (const auto& item : list->asArray()) {
        const std::string* header = stringMember(item, "header");
        const std::string* operation = stringMember(item, "operation");
        const std::string* value = stringMember(item, "value");
        if (!header || !isHeaderName(*header)) refuse(std::string(key) + " names no valid header");
        if (!operation || (*operation != "set" && *operation != "append" && *operation != "remove"))
            refuse("a header change takes the operation “set”, “append” or “remove”");
        // Both sides equal means the value doesn't fit the operation. "remove" with a value is
        // true == true and "set" without one is false == false; both are refused.
        if ((*operation == "remove") == (value != nullptr))
            refuse(*operation == "remove" ? "a header removal takes no value"
                                          : "a header change needs a value");
        // A carriage return or line feed ends a header line in HTTP, so a value holding one could
        // not stay a single header.
        if (value && value->find_first_of("\r\n") != std::string::npos)
            refuse("a header value holds a line break");
        JsonValue change = JsonValue::object({{"operation", *operation}, {"header", *header}});
        if (value) change["value"] = *value;
        changes.push_back(std::move(change));
    }
    return changes;
}

bool isRedirectScheme(std::string_view url, std::string_view extensionBaseURL) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (auto& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme == "http" || scheme == "https" || scheme == "data") return url.size() > colon + 1;
    // The emptiness test is essential: every text starts with an empty prefix, so without it an
    // empty base URL would let any scheme through.
    return !extensionBaseURL.empty() && url.starts_with(extensionBaseURL);
}

// Looks for url, extensionPath, regexSubstitution and transform in that order. The first one found
// decides and the later ones aren't read.
JsonValue redirectTarget(const JsonValue& action, bool hasRegexFilter, std::string_view extensionBaseURL) {
    const JsonValue* redirect = member(action, "redirect");
    if (!redirect || !redirect->isObject()) refuse("a redirect rule needs its redirect");
    if (const std::string* url = stringMember(*redirect, "url")) {
        if (!isRedirectScheme(*url, extensionBaseURL))
            refuse("a redirect goes only to an http, https or data address");
        return JsonValue::object({{"url", *url}});
    }
    if (const std::string* path = stringMember(*redirect, "extensionPath")) {
        if (!path->starts_with("/")) refuse("an extension path starts with “/”");
        if (extensionBaseURL.empty()) refuse("this rule can’t name an extension path");
        std::string base(extensionBaseURL);
        while (base.ends_with('/')) base.pop_back();
        return JsonValue::object({{"url", base + *path}});
    }
    if (const std::string* substitution = stringMember(*redirect, "regexSubstitution")) {
        // A substitution refers to groups captured by the rule's expression, so it has no meaning
        // for a rule without a regexFilter.
        if (!hasRegexFilter) refuse("a regexSubstitution needs a regexFilter");
        if (!isRedirectScheme(*substitution, extensionBaseURL) && !substitution->starts_with("\\"))
            refuse("a redirect goes only to an http, https or data address");
        return JsonValue::object({{"regex-substitution", *substitution}});
    }
    const JsonValue* transform = member(*redirect, "transform");
    if (!transform || !transform->isObject())
        refuse("a redirect needs a url, extensionPath, regexSubstitution or transform");
    JsonValue out = JsonValue::object();
    // These keys have the same names on both sides and are copied as they stand. Only the scheme
    // is checked, and its comparison is exact, so "HTTPS" is refused here although
    // isRedirectScheme would take it.
    for (const char* key : {"scheme", "host", "port", "path", "query", "fragment", "username", "password"}) {
        if (const std::string* value = stringMember(*transform, key)) {
            if (std::string_view(key) == "scheme" && *value != "http" && *value != "https")
                refuse("a transform changes the scheme to http or https only");
            out[key] = *value;
        }
    }
    if (const JsonValue* query = member(*transform, "queryTransform")) {
        if (!query->isObject()) refuse("queryTransform must be an object");
        JsonValue engine = JsonValue::object();
        // member() is asked first because stringList returns an empty list for a missing member,
        // and "remove-params" should be written only when the rule gave it.
        if (member(*query, "removeParams")) {
            JsonValue list = JsonValue::array();
            for (const auto& name : stringList(*query, "removeParams")) list.push_back(name);
            engine["remove-params"] = std::move(list);
        }
        if (const JsonValue* added = member(*query, "addOrReplaceParams")) {
            if (!added->isArray()) refuse("addOrReplaceParams must be a list");
            JsonValue list = JsonValue::array();
            for (const auto& item : added->asArray()) {
                const std::string* key = stringMember(item, "key");
                const std::string* value = stringMember(item, "value");
                if (!key || !value) refuse("a query parameter needs its key and value");
                JsonValue param = JsonValue::object({{"key", *key}, {"value", *value}});
                // Written only when the rule states it; otherwise the key is left out and the
                // engine's own default applies.
                if (auto only = boolMember(item, "replaceOnly")) param["replace-only"] = *only;
                list.push_back(std::move(param));
            }
            engine["add-or-replace-params"] = std::move(list);
        }
        out["query-transform"] = std::move(engine);
    }
    if (out.size() == 0) refuse("a transform changes nothing");
    return JsonValue::object({{"transform", std::move(out)}});
}

// One documented rule, read: its engine triggers and action.
struct ReadRule {
    std::int64_t id = 0;
    std::string group;
    // The documented name of the action, kept next to `kind` because the origins report it as
    // text.
    std::string type;
    std::int64_t priority = 1;
    ActionKind kind = ActionKind::block;
    // Alternatives: the same action is written once for each trigger, so any one that matches
    // applies the rule.
    std::vector<JsonValue> triggers;
    JsonValue action;
    // Set for a regexFilter only, not for expressions made from a urlFilter, so that just the
    // former count towards dnrMaxRegexRules.
    bool usesRegex = false;
};

// Reads one rule completely or refuses it by throwing, so a half-read rule never reaches the list.
// It knows nothing of other rules: the group name, duplicate ids, the regular-expression limit and
// what the engine applies are left to the caller.
ReadRule readRule(const JsonValue& rule, std::string_view extensionBaseURL) {
    ReadRule read;
    if (!rule.isObject()) refuse("a rule must be an object");
    const JsonValue* id = member(rule, "id");
    if (!id || !id->isInteger() || id->asInteger() < 1) refuse("a rule needs an id of 1 or more");
    read.id = id->asInteger();
    if (const JsonValue* priority = member(rule, "priority")) {
        if (!priority->isInteger() || priority->asInteger() < 1)
            refuse("a rule’s priority must be 1 or more");
        read.priority = priority->asInteger();
    }
    const JsonValue* action = member(rule, "action");
    const std::string* type = action ? stringMember(*action, "type") : nullptr;
    if (!type) refuse("the rule has no action type");
    read.kind = actionKind(*type);
    read.type = *type;
    // Static so that `condition` below can refer to it. A rule without a condition then runs
    // through the same code as one whose condition is an empty object.
    static const JsonValue noCondition = JsonValue::object();
    const JsonValue* conditionMember = member(rule, "condition");
    if (conditionMember && !conditionMember->isObject()) refuse("the rule’s condition must be an object");
    const JsonValue& condition = conditionMember ? *conditionMember : noCondition;

    // Refused instead of ignored: dropping such a limit would make the rule match more requests
    // than it asks for.
    if (member(condition, "tabIds") || member(condition, "excludedTabIds"))
        refuse("the engine can’t apply a rule to some tabs only");
    if (member(condition, "excludedRequestDomains"))
        refuse("the engine can’t leave out requests by their domain (excludedRequestDomains)");
    const std::string* urlFilter = stringMember(condition, "urlFilter");
    const std::string* regexFilter = stringMember(condition, "regexFilter");
    if (urlFilter && regexFilter) refuse("urlFilter and regexFilter can’t both be given");
    bool caseSensitive = boolMember(condition, "isUrlFilterCaseSensitive").value_or(false);

    // Matches every URL, for a rule with neither filter.
    std::string pattern = ".*";
    bool anchored = false;
    if (urlFilter) {
        std::string why;
        auto translated = declarativeNetRequestURLPattern(*urlFilter, &why);
        if (!translated) refuse(why);
        pattern = *translated;
        // True for "|" and "||" alike. Either puts a "^" at the front of the pattern, which then
        // can't be placed behind a host pattern.
        anchored = urlFilter->starts_with("|");
    } else if (regexFilter) {
        auto support = declarativeNetRequestRegexSupport(*regexFilter);
        if (!support.isSupported) refuse("the engine can’t read the regexFilter “" + *regexFilter + "”");
        pattern = *regexFilter;
        read.usesRegex = true;
    }
    auto requestDomains = domainList(condition, "requestDomains");
    std::vector<std::string> patterns;
    if (requestDomains.empty()) {
        patterns.push_back(pattern);
    } else {
        if (regexFilter || anchored)
            refuse("the engine can’t join requestDomains to an anchored urlFilter or a regexFilter");
        // A filter on the rest of the address follows the host. One that starts with what no host
        // name holds ("/", ":" or a separator) may start right at the host's end.
        bool startsAfterHost = urlFilter && std::string_view("/:^").find(urlFilter->front()) != std::string_view::npos;
        for (const auto& domain : requestDomains) {
            if (!urlFilter)
                patterns.push_back(domainPattern(domain));
            else if (startsAfterHost)
                patterns.push_back(std::string(hostPrefix) + escapedLiteral(domain) + "([:/].*)?" + pattern);
            else
                patterns.push_back(domainPattern(domain) + ".*" + pattern);
        }
    }

    // "domains" and "excludedDomains" are read as further names for the initiator lists and merged
    // with them, so a rule may use either or both. The conflict test below therefore looks at the
    // merged lists.
    auto initiators = domainList(condition, "initiatorDomains");
    auto oldInitiators = domainList(condition, "domains");
    initiators.insert(initiators.end(), oldInitiators.begin(), oldInitiators.end());
    auto excludedInitiators = domainList(condition, "excludedInitiatorDomains");
    auto oldExcluded = domainList(condition, "excludedDomains");
    excludedInitiators.insert(excludedInitiators.end(), oldExcluded.begin(), oldExcluded.end());
    if (!initiators.empty() && !excludedInitiators.empty())
        refuse("the engine takes initiatorDomains or excludedInitiatorDomains in one rule, not both");

    std::optional<std::string> loadType;
    if (const std::string* domainType = stringMember(condition, "domainType")) {
        if (*domainType == "firstParty")
            loadType = "first-party";
        else if (*domainType == "thirdParty")
            loadType = "third-party";
        else
            refuse("domainType is “firstParty” or “thirdParty”");
    }

    // Both are read before the allowAllRequests branch, so an unknown type or method is refused
    // for that action too.
    auto scopes = resourceScopes(condition);
    auto methods = methodScopes(condition);

    if (read.kind == ActionKind::allowAllRequests) {
        // The frames whose URL matches allow every request they make.
        auto types = stringList(condition, "resourceTypes");
        // The test for an empty list is needed because all_of is true for one; without it a rule
        // lacking resourceTypes would pass as a frame rule.
        bool frames = !types.empty() && std::all_of(types.begin(), types.end(), [](const std::string& t) {
            return t == "main_frame" || t == "sub_frame";
        });
        if (!frames) refuse("allowAllRequests applies to main_frame and sub_frame only");
        if (!initiators.empty() || !excludedInitiators.empty() || loadType || methods.front())
            refuse("the engine can’t limit allowAllRequests by initiator, domain type or method");
        // All patterns go into one condition list, so several request domains need no trigger
        // each. The trigger's own "url-filter" stays ".*" because the condition is on the frame's
        // URL, not on the request's.
        JsonValue framePatterns = JsonValue::array();
        for (const auto& p : patterns) framePatterns.push_back(p);
        bool top = std::find(types.begin(), types.end(), "main_frame") != types.end();
        bool child = std::find(types.begin(), types.end(), "sub_frame") != types.end();
        if (top)
            read.triggers.push_back(JsonValue::object({{"url-filter", ".*"}, {"if-top-url", framePatterns}}));
        if (child)
            read.triggers.push_back(
                JsonValue::object({{"url-filter", ".*"}, {"if-frame-url", framePatterns}}));
        read.action = JsonValue::object({{"type", "ignore-previous-rules"}});
        return read;
    }

    for (const auto& p : patterns)
        for (const auto& scope : scopes)
            for (const auto& method : methods) {
                // One trigger for each combination of pattern, scope and method. Two request
                // domains with the default types (two scopes) and the methods get and post make 2
                // x 2 x 2 = 8 triggers; for a block rule the compiler below then writes 16 engine
                // rules.
                JsonValue trigger = JsonValue::object({{"url-filter", p}});
                if (caseSensitive) trigger["url-filter-is-case-sensitive"] = true;
                if (!scope.types.empty()) {
                    JsonValue types = JsonValue::array();
                    for (const auto& t : scope.types) types.push_back(t);
                    trigger["resource-type"] = std::move(types);
                }
                if (scope.loadContext) trigger["load-context"] = JsonValue::array({*scope.loadContext});
                if (loadType) trigger["load-type"] = JsonValue::array({*loadType});
                if (method) trigger["request-method"] = *method;
                // At most one of the two lists has entries, as checked above, so the one that
                // isn't empty chooses both the domains and the key: "if-frame-url" for initiators,
                // "unless-frame-url" for exclusions.
                if (!initiators.empty() || !excludedInitiators.empty()) {
                    JsonValue frames = JsonValue::array();
                    for (const auto& d : initiators.empty() ? excludedInitiators : initiators)
                        frames.push_back(domainPattern(d));
                    trigger[initiators.empty() ? "unless-frame-url" : "if-frame-url"] = std::move(frames);
                }
                read.triggers.push_back(std::move(trigger));
            }

    // Translates the action alone; the triggers are complete by now. A refusal thrown here still
    // discards the whole rule.
    switch (read.kind) {
        case ActionKind::block:
            read.action = JsonValue::object({{"type", "block"}});
            break;
        case ActionKind::allow:
            read.action = JsonValue::object({{"type", "ignore-previous-rules"}});
            break;
        case ActionKind::upgradeScheme:
            read.action = JsonValue::object({{"type", "make-https"}});
            break;
        case ActionKind::redirect:
            read.action = JsonValue::object(
                {{"type", "redirect"},
                 {"redirect", redirectTarget(*action, regexFilter != nullptr, extensionBaseURL)}});
            break;
        case ActionKind::modifyHeaders: {
            // Of the actions built here, this is the one that carries its priority into the engine
            // rule. For the others the position in the list has to express it.
            JsonValue engine = JsonValue::object({{"type", "modify-headers"}, {"priority", read.priority}});
            auto requestHeaders = headerChanges(*action, "requestHeaders");
            auto responseHeaders = headerChanges(*action, "responseHeaders");
            if (requestHeaders.isNull() && responseHeaders.isNull())
                refuse("a modifyHeaders rule changes request or response headers");
            if (!requestHeaders.isNull()) engine["request-headers"] = std::move(requestHeaders);
            if (!responseHeaders.isNull()) engine["response-headers"] = std::move(responseHeaders);
            read.action = std::move(engine);
            break;
        }
        // Already returned above; listed so that the switch names every kind.
        case ActionKind::allowAllRequests:
            break;
    }
    return read;
}

}  // namespace

// Strips the anchors first, then translates what is left character by character. On failure it
// returns nothing and fills `reason` if the caller passed one; on success `reason` is left
// untouched. "||example.com^" becomes hostPrefix, then "example\.com", then a group for a
// separator with anything after it, or the end.
std::optional<std::string> declarativeNetRequestURLPattern(std::string_view filter, std::string* reason) {
    auto fail = [&](std::string why) -> std::optional<std::string> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    if (filter.empty()) return fail("the urlFilter is empty");
    if (!isASCII(filter))
        return fail("the urlFilter holds characters other than ASCII (write names in punycode)");
    std::string pattern;
    // The longer anchor must be tested first, since "||" also starts with "|". Taking the prefix
    // off before the suffix is looked at means a lone "|" counts once, as a start anchor, and is
    // then refused for holding nothing else.
    if (filter.starts_with("||")) {
        pattern = hostPrefix;
        filter.remove_prefix(2);
    } else if (filter.starts_with("|")) {
        pattern = "^";
        filter.remove_prefix(1);
    }
    bool endAnchor = false;
    if (filter.ends_with("|")) {
        endAnchor = true;
        filter.remove_suffix(1);
    }
    // The anchors are gone by now, so any "|" left stands in the middle: "a|b" is refused.
    if (filter.find('|') != std::string_view::npos) return fail("the urlFilter has “|” away from its ends");
    if (filter.empty()) return fail("the urlFilter holds nothing but its anchors");
    for (std::size_t i = 0; i < filter.size(); ++i) {
        char c = filter[i];
        if (c == '*') {
            pattern += ".*";
        } else if (c == '^') {
            // Inside a filter "^" must match one separator. At the end it may also match the end
            // of the URL: "a^" accepts a URL ending in "a", or "a/" with anything after it. Before
            // an end anchor nothing may follow the separator, so "a^|" accepts just "a" or "a" and
            // one separator at the end.
            bool last = i + 1 == filter.size();
            if (!last)
                pattern += separator;
            else if (endAnchor)
                pattern += std::string(separator) + "?";
            else
                pattern += "(" + std::string(separator) + ".*)?$";
        } else {
            pattern += escapedLiteral(std::string_view(&c, 1));
        }
    }
    if (endAnchor && !pattern.ends_with("$")) pattern += "$";
    return pattern;
}

// Walks the expression once without building anything, refusing what falls outside the accepted
// subset: alternation, counted repeats, groups starting with "(?", escapes of letters or digits,
// and anchors away from the ends. Every refusal gives the same reason, "syntaxError".
DeclarativeNetRequestRegexSupport declarativeNetRequestRegexSupport(std::string_view regex) {
    auto unsupported = [] { return DeclarativeNetRequestRegexSupport{false, std::string("syntaxError")}; };
    if (regex.empty() || !isASCII(regex)) return unsupported();
    // A leading "^" is skipped here, so a "^" met in the loop outside brackets is misplaced and
    // refused.
    std::size_t i = regex.front() == '^' ? 1 : 0;
    int depth = 0;
    // Whether the last thing read can be repeated. It starts false, so "*a" is refused, and a
    // quantifier clears it, so "a**" and the lazy "a*?" are refused as well.
    bool atom = false;
    while (i < regex.size()) {
        char c = regex[i];
        if (c == '$') {
            if (i + 1 != regex.size()) return unsupported();
            ++i;
            atom = false;
        } else if (c == '^' || c == '|' || c == '{' || c == '}') {
            return unsupported();
        } else if (c == '(') {
            // A "(" followed by "?" opens the special groups, such as non-capturing ones and
            // lookaheads.
            if (i + 1 < regex.size() && regex[i + 1] == '?') return unsupported();
            ++depth;
            ++i;
            atom = false;
        } else if (c == ')') {
            // An empty group is refused; one that ends in a quantifier is fine.
            if (--depth < 0 || regex[i - 1] == '(') return unsupported();
            ++i;
            atom = true;
        } else if (c == '*' || c == '+' || c == '?') {
            if (!atom) return unsupported();
            ++i;
            atom = false;
        } else if (c == '\\') {
            // Accepts an escaped punctuation character such as "\." but not "\d" or "\1". A
            // backslash at the very end has nothing to escape and is refused; the length test
            // comes first so the next character is never read past the end.
            if (i + 1 >= regex.size() || isAlphanumeric(regex[i + 1])) return unsupported();
            i += 2;
            atom = true;
        } else if (c == '[') {
            ++i;
            if (i < regex.size() && regex[i] == '^') ++i;
            // A "]" directly after "[" or "[^" is an ordinary member: "[]a]" is a class of two
            // characters, and "[]" alone never closes and is refused.
            if (i < regex.size() && regex[i] == ']') ++i;
            bool closed = false;
            while (i < regex.size()) {
                if (regex[i] == ']') {
                    closed = true;
                    ++i;
                    break;
                }
                if (regex[i] == '[') return unsupported();
                if (regex[i] == '\\') {
                    if (i + 1 >= regex.size() || isAlphanumeric(regex[i + 1])) return unsupported();
                    // Steps over the backslash; the increment below then steps over the escaped
                    // character, so "\]" doesn't close the class.
                    ++i;
                }
                ++i;
            }
            if (!closed) return unsupported();
            atom = true;
        } else {
            ++i;
            atom = true;
        }
    }
    // Catches groups left open, such as "(a"; surplus closing brackets were refused in the loop.
    if (depth != 0) return unsupported();
    return {true, std::nullopt};
}

DeclarativeNetRequestCompilation compileDeclarativeNetRequestRules(const std::vector<JsonValue>& rules,
                                                                   std::string_view extensionBaseURL,
                                                                   DeclarativeNetRequestEngine engine) {
    // Treats the list as a single group without a name, so ids must be unique across all of it,
    // and the refusals and origins carry an empty ruleset.
    return compileDeclarativeNetRequestRules(std::vector<DeclarativeNetRequestRuleGroup>{{"", rules}},
                                             extensionBaseURL, engine);
}

DeclarativeNetRequestCompilation compileDeclarativeNetRequestRules(
    const std::vector<DeclarativeNetRequestRuleGroup>& groups, std::string_view extensionBaseURL,
    DeclarativeNetRequestEngine engine) {
    DeclarativeNetRequestCompilation compilation;
    std::vector<ReadRule> accepted;
    // Counted across all groups, unlike the ids, because the limit holds for the extension as a
    // whole.
    std::size_t regexRules = 0;
    for (const auto& group : groups) {
        // A fresh set per group: two rulesets may both have a rule 1, and the group name in the
        // results tells them apart.
        std::set<std::int64_t> ids;
        for (const auto& rule : group.rules) {
            // Read ahead of the try block so that a refusal can name the rule even when readRule
            // throws early. It stays 0 for a rule whose id is missing or no integer.
            std::int64_t id = 0;
            if (const JsonValue* value = rule.find("id"); value && value->isInteger())
                id = value->asInteger();
            try {
                auto read = readRule(rule, extensionBaseURL);
                read.group = group.name;
                if (read.kind == ActionKind::redirect && !engine.appliesRedirects)
                    refuse("the engine doesn’t redirect requests for extensions yet");
                if (read.kind == ActionKind::modifyHeaders && !engine.appliesHeaderChanges)
                    refuse("the engine doesn’t change request headers for extensions yet");
                // Reached only by rules that passed the checks above, so a rule refused there
                // doesn't occupy its id, and a later valid rule with the same id is still
                // accepted.
                if (!ids.insert(read.id).second) refuse("another rule has the id " + std::to_string(read.id));
                // The counter goes up only for rules with a regexFilter, as the && stops before it
                // for the others. Once past the limit, every further such rule is refused while
                // other rules are still taken.
                if (read.usesRegex && ++regexRules > dnrMaxRegexRules)
                    refuse("the extension has more than " + std::to_string(dnrMaxRegexRules) +
                           " regular-expression rules");
                accepted.push_back(std::move(read));
            } catch (const Refused& refused) {
                // Only Refused is caught, so other exceptions, such as running out of memory, end
                // the whole compilation.
                compilation.refused.push_back({id, refused.reason, group.name});
            }
        }
    }
    // Lowest first, so that the rule that decides comes last; equal rules keep their order.
    std::stable_sort(accepted.begin(), accepted.end(), [](const ReadRule& a, const ReadRule& b) {
        // With block at priority 1, allow at 1 and block at 2, the order is block, allow, block:
        // allow overrides the first, and the last overrides both. The tie-break uses the numeric
        // order of ActionKind, so moving an enumerator changes which action wins.
        if (a.priority != b.priority) return a.priority < b.priority;
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });
    JsonValue list = JsonValue::array();
    for (const auto& rule : accepted) {
        for (const auto& trigger : rule.triggers) {
            // What a lower rule decided no longer counts where this one matches.
            bool overrides = rule.kind == ActionKind::block || rule.kind == ActionKind::redirect ||
                             rule.kind == ActionKind::upgradeScheme;
            // allow and allowAllRequests need no extra entry, since "ignore-previous-rules" is
            // their own action. A header change gets none either, so what lower rules decided
            // stays in force beside it.
            if (overrides) {
                list.push_back(
                    JsonValue::object({{"trigger", trigger},
                                       {"action", JsonValue::object({{"type", "ignore-previous-rules"}})}}));
                // Each push to `list` must be paired with one to `origins`: entry n of the one
                // describes entry n of the other.
                compilation.origins.push_back({rule.id, rule.group, rule.type, true});
            }
            list.push_back(JsonValue::object({{"trigger", trigger}, {"action", rule.action}}));
            compilation.origins.push_back({rule.id, rule.group, rule.type, false});
        }
    }
    // Counts documented rules, while engineRules counts list entries, which are usually more: a
    // block rule with one trigger adds 1 here and 2 there.
    compilation.acceptedRules = accepted.size();
    compilation.engineRules = list.size();
    compilation.ruleList = writeJson(list);
    return compilation;
}

}  // namespace mirl
