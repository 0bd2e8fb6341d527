#include "core/extensions/DeclarativeNetRequestMatches.h"

#include <algorithm>
#include <regex>

namespace mirl {

namespace {

enum class EngineAction { block, ignorePrevious, upgrade, redirect, modifyHeaders, unknown };

EngineAction engineAction(const JsonValue& action) {
    const std::string* type = stringMember(action, "type");
    if (!type) return EngineAction::unknown;
    if (*type == "block") return EngineAction::block;
    if (*type == "ignore-previous-rules") return EngineAction::ignorePrevious;
    if (*type == "make-https") return EngineAction::upgrade;
    if (*type == "redirect") return EngineAction::redirect;
    if (*type == "modify-headers") return EngineAction::modifyHeaders;
    return EngineAction::unknown;
}

// The engine's name of a documented resource type: the first the compiler gives it.
std::string engineType(const std::string& type) {
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"main_frame", "document"}, {"sub_frame", "document"}, {"stylesheet", "style-sheet"},
        {"script", "script"},       {"image", "image"},        {"font", "font"},
        {"xmlhttprequest", "fetch"}, {"ping", "ping"},         {"media", "media"},
        {"websocket", "websocket"},
    };
    for (const auto& [documented, engine] : names)
        if (documented == type) return engine;
    return "other";
}

std::vector<std::string> texts(const JsonValue& trigger, std::string_view key) {
    std::vector<std::string> list;
    if (const JsonValue* value = trigger.find(key); value && value->isArray())
        for (const auto& item : value->asArray())
            if (item.isString()) list.push_back(item.asString());
    return list;
}

std::regex expression(const std::string& pattern, bool caseSensitive) {
    auto flags = std::regex::ECMAScript | std::regex::optimize;
    if (!caseSensitive) flags |= std::regex::icase;
    return std::regex(pattern, flags);
}

}  // namespace

struct DeclarativeNetRequestMatcher::Trigger {
    DeclarativeNetRequestRuleOrigin origin;
    EngineAction action = EngineAction::unknown;
    std::regex url;
    std::vector<std::string> types;
    std::vector<std::string> loadContexts;
    std::vector<std::string> loadTypes;
    std::optional<std::string> method;
    std::vector<std::regex> ifFrame;
    std::vector<std::regex> unlessFrame;
    std::vector<std::regex> ifTop;

    static bool any(const std::vector<std::regex>& list, const std::string& url) {
        return std::any_of(list.begin(), list.end(),
                           [&](const std::regex& pattern) { return std::regex_search(url, pattern); });
    }
    static bool listed(const std::vector<std::string>& list, const std::string& name) {
        return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
    }

    bool matches(const DeclarativeNetRequestRequest& request, const std::string& type,
                 const std::string& context) const {
        if (!listed(types, type) || !listed(loadContexts, context)) return false;
        if (!listed(loadTypes, request.thirdParty ? "third-party" : "first-party")) return false;
        if (method && *method != request.method) return false;
        if (!std::regex_search(request.url, url)) return false;
        if (!ifFrame.empty() && !any(ifFrame, request.frameURL)) return false;
        if (!unlessFrame.empty() && any(unlessFrame, request.frameURL)) return false;
        if (!ifTop.empty() && !any(ifTop, request.topURL)) return false;
        return true;
    }
};

DeclarativeNetRequestMatcher::DeclarativeNetRequestMatcher(const DeclarativeNetRequestCompilation& compilation) {
    JsonValue list;
    try {
        list = parseJson(compilation.ruleList);
    } catch (const std::exception&) {
        return;
    }
    if (!list.isArray() || list.size() != compilation.origins.size()) return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonValue& entry = list.asArray()[i];
        const JsonValue& trigger = entry["trigger"];
        const std::string* url = stringMember(trigger, "url-filter");
        if (!url) continue;
        auto read = std::make_unique<Trigger>();
        read->origin = compilation.origins[i];
        read->action = engineAction(entry["action"]);
        if (read->action == EngineAction::unknown) continue;
        bool caseSensitive = boolMember(trigger, "url-filter-is-case-sensitive").value_or(false);
        try {
            read->url = expression(*url, caseSensitive);
            for (const auto& pattern : texts(trigger, "if-frame-url"))
                read->ifFrame.push_back(expression(pattern, false));
            for (const auto& pattern : texts(trigger, "unless-frame-url"))
                read->unlessFrame.push_back(expression(pattern, false));
            for (const auto& pattern : texts(trigger, "if-top-url"))
                read->ifTop.push_back(expression(pattern, false));
        } catch (const std::regex_error&) {
            continue;
        }
        read->types = texts(trigger, "resource-type");
        read->loadContexts = texts(trigger, "load-context");
        read->loadTypes = texts(trigger, "load-type");
        if (const std::string* method = stringMember(trigger, "request-method")) read->method = *method;
        triggers_.push_back(std::move(read));
    }
}

DeclarativeNetRequestMatcher::~DeclarativeNetRequestMatcher() = default;

std::vector<DeclarativeNetRequestMatch> DeclarativeNetRequestMatcher::match(
    const DeclarativeNetRequestRequest& request) const {
    std::string type = engineType(request.type);
    std::string context = request.type == "sub_frame" ? "child-frame" : "top-frame";
    DeclarativeNetRequestRequest lowered = request;
    std::transform(lowered.method.begin(), lowered.method.end(), lowered.method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const Trigger* decision = nullptr;
    std::vector<const Trigger*> headers;
    for (const auto& trigger : triggers_) {
        if (!trigger->matches(lowered, type, context)) continue;
        switch (trigger->action) {
            case EngineAction::ignorePrevious:
                // What the lower rules decided no longer counts; an allow's own rule decides.
                decision = trigger->origin.clearsLower ? nullptr : trigger.get();
                headers.clear();
                break;
            case EngineAction::modifyHeaders:
                headers.push_back(trigger.get());
                break;
            default:
                decision = trigger.get();
                break;
        }
    }
    std::vector<DeclarativeNetRequestMatch> matches;
    auto add = [&](const Trigger& trigger) {
        DeclarativeNetRequestMatch match{trigger.origin.ruleID, trigger.origin.ruleset, trigger.origin.action};
        if (std::find(matches.begin(), matches.end(), match) == matches.end()) matches.push_back(std::move(match));
    };
    // An upgrade acts only on an address that isn't secure already.
    bool upgrades = request.url.starts_with("http:") || request.url.starts_with("ws:");
    if (decision && (decision->action != EngineAction::upgrade || upgrades)) add(*decision);
    if (!decision || decision->action != EngineAction::block)
        for (const auto* trigger : headers) add(*trigger);
    return matches;
}

void DeclarativeNetRequestMatchLog::forget(double now) {
    while (!entries_.empty() && (entries_.front().timeStamp < now - dnrMatchedRulesKeptMilliseconds ||
                                 entries_.size() > dnrMaxKeptMatches))
        entries_.pop_front();
}

void DeclarativeNetRequestMatchLog::record(const DeclarativeNetRequestMatch& rule, std::int64_t tabID,
                                           double now) {
    entries_.push_back({rule, tabID, now});
    forget(now);
}

JsonValue DeclarativeNetRequestMatchLog::matched(std::optional<std::int64_t> tabID,
                                                 std::optional<double> minTimeStamp, double now) {
    forget(now);
    JsonValue list = JsonValue::array();
    for (const auto& entry : entries_) {
        if (tabID && entry.tabID != *tabID) continue;
        if (minTimeStamp && entry.timeStamp <= *minTimeStamp) continue;
        list.push_back(matchedRuleInfo(entry));
    }
    return JsonValue::object({{"rulesMatchedInfo", std::move(list)}});
}

JsonValue matchedRuleInfo(const DeclarativeNetRequestMatchLog::Entry& entry) {
    return JsonValue::object(
        {{"rule", JsonValue::object({{"ruleId", entry.rule.ruleID}, {"rulesetId", entry.rule.ruleset}})},
         {"tabId", entry.tabID},
         {"timeStamp", entry.timeStamp}});
}

}  // namespace mirl
