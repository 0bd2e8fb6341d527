/*
 * Finds out which of an extension's rules acted on a request, and keeps a short record of such
 * matches. The matcher's constructor turns each entry it can read into a Trigger and files its
 * position under a host label or among the unfiled ones. match() gathers the candidates for the
 * request's host, puts them back into list order, tests them and folds those that match into one
 * deciding rule plus header changes. Regular expressions are compiled late, inside const calls, so
 * one matcher must not be used from two threads at once. The log drops old entries when a match is
 * recorded or the matches are asked for.
 */
#include "core/extensions/DeclarativeNetRequestMatches.h"

#include <algorithm>
#include <regex>
#include <set>

namespace mirl {

namespace {

// A missing type ends up as unknown just like an unlisted one. The matcher's constructor leaves
// such entries out, so the switch in match() never meets that value.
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
    // Both frame types become "document", so the type alone can't tell them apart; match() adds
    // the load context, "child-frame" for a sub_frame, to do that.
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

// A missing key or a value that is no list gives an empty result, which Trigger::matches() takes
// as no condition at all. Entries that are no text are passed over.
std::vector<std::string> texts(const JsonValue& trigger, std::string_view key) {
    std::vector<std::string> list;
    if (const JsonValue* value = trigger.find(key); value && value->isArray())
        for (const auto& item : value->asArray())
            if (item.isString()) list.push_back(item.asString());
    return list;
}

std::string lowered(std::string text) {
    // std::tolower is undefined for negative values, which a byte above 127 has where char is
    // signed; hence the unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The dot isn't among these: in a pattern it comes escaped, and anchoredLabel() reads it as a pair
// of characters.
bool isHostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// What the compiler writes before a domain: any scheme, then the domain's host or a subdomain.
constexpr std::string_view domainStart = "^[^:]+://+([^/:]+\\.)?";

// The first label of the domain a pattern starts with, where the domain has more than one
// label: the host of a URL it matches has that label whole. Empty for any other pattern.
std::string anchoredLabel(std::string_view pattern) {
    if (!pattern.starts_with(domainStart)) return {};
    pattern.remove_prefix(domainStart.size());
    std::string domain;
    // Takes host characters and escaped dots until anything else comes. After the fixed start,
    // "ads\.example\.com[/:]" gives "ads.example.com" and so the label "ads".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (isHostCharacter(pattern[i]))
            domain += pattern[i];
        else if (pattern[i] == '\\' && i + 1 < pattern.size() && pattern[i + 1] == '.')
            domain += pattern[++i];
        else
            break;
    }
    auto dot = domain.find('.');
    // A lone label may be only the beginning of a longer one, as "ads" is of "adserver", so a
    // pattern without a dot can't be filed by it.
    if (dot == std::string::npos || dot == 0) return {};
    // Lower case even for a case-sensitive pattern, because match() takes the labels from the
    // lowered address; the expression settles the case afterwards.
    return lowered(domain.substr(0, dot));
}

// The longest text every match of the pattern holds, read from its plain characters; a cheap
// test before the expression's.
std::string requiredText(std::string_view pattern) {
    std::string longest, run;
    auto end = [&] {
        if (run.size() >= longest.size()) longest = run;
        run.clear();
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // An alternative outside a group leaves no text that both sides must hold. One inside a
        // group isn't seen here, as groups are skipped whole.
        if (c == '|') return {};
        if (c == '\\' && i + 1 < pattern.size()) {
            char next = pattern[++i];
            // An escaped letter or digit, such as \d, may stand for something other than itself
            // and ends the run; an escaped sign, such as \., is that sign and continues it.
            if (std::isalnum(static_cast<unsigned char>(next))) {
                end();
            } else {
                run += next;
            }
        } else if (c == '[' || c == '(') {
            end();
            // A class or a group may match nothing of it: skip it whole. A class may start with
            // its "]" (after "^").
            int depth = 0;
            if (c == '[') {
                if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
                if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
                ++i;
            }
            // For a group the loop starts on the group's own "(", which brings depth to 1, so
            // nested groups are passed until the matching ")". An escaped bracket is stepped over
            // and closes nothing.
            for (; i < pattern.size(); ++i) {
                if (pattern[i] == '\\') {
                    ++i;
                    continue;
                }
                if (c == '[' ? pattern[i] == ']' : pattern[i] == ')' && --depth == 0) break;
                if (c == '(' && pattern[i] == '(') ++depth;
            }
            continue;
        } else if (c == '*' || c == '?') {
            // The character before may be missing.
            if (!run.empty()) run.pop_back();
            end();
        } else if (c == '+' || c == '.' || c == '^' || c == '$' || c == '{' || c == '}') {
            end();
        } else {
            run += c;
        }
        // A character followed by a quantifier is not sure to be there.
        if (i + 1 < pattern.size() && (pattern[i + 1] == '*' || pattern[i + 1] == '?') && !run.empty()) {
            // In "colou?r" the "u" is taken off again, which leaves "colo" as the longest run; the
            // quantifier itself is then stepped over.
            run.pop_back();
            end();
            ++i;
        }
    }
    end();
    // For "/ads/.*\.js" the runs are "/ads/" and ".js", and the first is returned. An empty result
    // means that matches() has no cheap text test to make.
    return longest;
}

// An engine expression, made on its first use: most never get past the cheap tests, and making
// tens of thousands of them would hold up each change of the rules. One the library can't read
// matches nothing.
class Expression {
public:
    Expression(std::string pattern, bool caseSensitive) : pattern_(std::move(pattern)), caseSensitive_(caseSensitive) {}

    bool search(const std::string& text) const {
        if (!made_) {
            // Set before the attempt, so that a pattern the library refuses isn't tried again for
            // each request.
            made_ = true;
            try {
                auto flags = std::regex::ECMAScript;
                if (!caseSensitive_) flags |= std::regex::icase;
                compiled_.emplace(pattern_, flags);
            } catch (const std::regex_error&) {
                compiled_.reset();
            }
        }
        // An unreadable pattern keeps its trigger from ever matching when it is the URL filter,
        // but as an "unless-frame-url" it excludes nothing.
        return compiled_ && std::regex_search(text, *compiled_);
    }

private:
    std::string pattern_;
    bool caseSensitive_;
    mutable bool made_ = false;
    mutable std::optional<std::regex> compiled_;
};

}  // namespace

// One entry of the engine list, ready for testing. The constructor fills url before it stores a
// trigger, and matches() relies on that when it dereferences it.
struct DeclarativeNetRequestMatcher::Trigger {
    DeclarativeNetRequestRuleOrigin origin;
    EngineAction action = EngineAction::unknown;
    // Cheap tests first: a text the address must hold (in lower case where the expression ignores
    // case); the label of the host the matcher files it under is tested by the index.
    std::string text;
    bool caseSensitive = false;
    std::optional<Expression> url;
    std::vector<std::string> types;
    std::vector<std::string> loadContexts;
    std::vector<std::string> loadTypes;
    std::optional<std::string> method;
    std::vector<Expression> ifFrame;
    std::vector<Expression> unlessFrame;
    std::vector<Expression> ifTop;

    static bool any(const std::vector<Expression>& list, const std::string& url) {
        return std::any_of(list.begin(), list.end(), [&](const Expression& pattern) { return pattern.search(url); });
    }
    static bool listed(const std::vector<std::string>& list, const std::string& name) {
        return list.empty() || std::find(list.begin(), list.end(), name) != list.end();
    }

    // The plain comparisons run before the regular expressions, which cost far more; the first
    // condition that fails ends the test.
    bool matches(const DeclarativeNetRequestRequest& request, const std::string& type, const std::string& context,
                 const std::string& loweredURL) const {
        // The text is empty for a trigger filed under a label, since finding it by the host was
        // its cheap test.
        if (!text.empty() && (caseSensitive ? request.url : loweredURL).find(text) == std::string::npos)
            return false;
        if (!listed(types, type) || !listed(loadContexts, context)) return false;
        if (!listed(loadTypes, request.thirdParty ? "third-party" : "first-party")) return false;
        // match() hands over the request's method in lower case; the rule's own is compared as it
        // stands in the list.
        if (method && *method != request.method) return false;
        if (!url->search(request.url)) return false;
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
    // Entries and origins are paired by position. With different lengths a match could be credited
    // to the wrong rule, so the matcher stays empty instead.
    if (!list.isArray() || list.size() != compilation.origins.size()) return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const JsonValue& entry = list.asArray()[i];
        const JsonValue& trigger = entry["trigger"];
        const std::string* url = stringMember(trigger, "url-filter");
        if (!url) continue;
        auto read = std::make_unique<Trigger>();
        read->origin = compilation.origins[i];
        read->action = engineAction(entry["action"]);
        // An entry left out takes no position in triggers_, and the remaining ones keep their
        // order.
        if (read->action == EngineAction::unknown) continue;
        bool caseSensitive = boolMember(trigger, "url-filter-is-case-sensitive").value_or(false);
        read->caseSensitive = caseSensitive;
        read->url.emplace(*url, caseSensitive);
        for (const auto& pattern : texts(trigger, "if-frame-url")) read->ifFrame.emplace_back(pattern, false);
        for (const auto& pattern : texts(trigger, "unless-frame-url")) read->unlessFrame.emplace_back(pattern, false);
        for (const auto& pattern : texts(trigger, "if-top-url")) read->ifTop.emplace_back(pattern, false);
        read->types = texts(trigger, "resource-type");
        read->loadContexts = texts(trigger, "load-context");
        read->loadTypes = texts(trigger, "load-type");
        if (const std::string* method = stringMember(trigger, "request-method")) read->method = *method;
        // A trigger goes either under one label or into unfiled_, never both, so no position comes
        // up twice in match(). The position stored is the size before the push_back below, which
        // is the index the trigger is about to get.
        std::string label = anchoredLabel(*url);
        if (!label.empty())
            byLabel_[label].push_back(triggers_.size());
        else {
            read->text = caseSensitive ? requiredText(*url) : lowered(requiredText(*url));
            unfiled_.push_back(triggers_.size());
        }
        triggers_.push_back(std::move(read));
    }
}

// Defined here because the header only declares Trigger, and destroying a unique_ptr needs the
// complete type.
DeclarativeNetRequestMatcher::~DeclarativeNetRequestMatcher() = default;

std::vector<DeclarativeNetRequestMatch> DeclarativeNetRequestMatcher::match(
    const DeclarativeNetRequestRequest& request) const {
    std::string type = engineType(request.type);
    std::string context = request.type == "sub_frame" ? "child-frame" : "top-frame";
    DeclarativeNetRequestRequest given = request;
    given.method = lowered(given.method);
    std::string loweredURL = lowered(request.url);
    // The triggers that may match, in the list's order: those filed under a label of the
    // request's host, and those filed under none.
    std::vector<std::size_t> candidates = unfiled_;
    // An address without "://" has no host to read; only the unfiled triggers are tried for it.
    if (auto start = loweredURL.find("://"); start != std::string::npos) {
        start += 3;
        auto hostEnd = loweredURL.find_first_of("/:?#", start);
        std::string host = loweredURL.substr(start, hostEnd == std::string::npos ? std::string::npos : hostEnd - start);
        if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
        std::size_t from = 0;
        // A set, so that a label the host repeats, as in "ads.ads.example", adds its triggers
        // once.
        std::set<std::string> labels;
        for (auto dot = host.find('.');; dot = host.find('.', from)) {
            labels.insert(host.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
            if (dot == std::string::npos) break;
            from = dot + 1;
        }
        for (const auto& label : labels)
            if (auto filed = byLabel_.find(label); filed != byLabel_.end())
                candidates.insert(candidates.end(), filed->second.begin(), filed->second.end());
        // A later trigger overrides an earlier one, so the order matters: unfiled 0 and 3 followed
        // by a filed 1 must be tried as 0, 1, 3.
        std::sort(candidates.begin(), candidates.end());
    }
    const Trigger* decision = nullptr;
    std::vector<const Trigger*> headers;
    for (std::size_t index : candidates) {
        const auto& trigger = triggers_[index];
        if (!trigger->matches(given, type, context, loweredURL)) continue;
        // If a block, an "ignore-previous-rules" and a header change match in this order, the
        // second replaces the block as the decision, or leaves none if its origin has clearsLower,
        // and the header change after it stands.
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
    // Triggers that share rule id, ruleset and action are reported as one match.
    auto add = [&](const Trigger& trigger) {
        DeclarativeNetRequestMatch match{trigger.origin.ruleID, trigger.origin.ruleset, trigger.origin.action};
        if (std::find(matches.begin(), matches.end(), match) == matches.end()) matches.push_back(std::move(match));
    };
    // An upgrade acts only on an address that isn't secure already.
    bool upgrades = request.url.starts_with("http:") || request.url.starts_with("ws:");
    if (decision && (decision->action != EngineAction::upgrade || upgrades)) add(*decision);
    // When a block decides, the collected header changes are left out of the answer.
    if (!decision || decision->action != EngineAction::block)
        for (const auto* trigger : headers) add(*trigger);
    return matches;
}

void DeclarativeNetRequestMatchLog::forget(double now) {
    // Looks only at the front, which is the oldest entry as long as callers pass times that don't
    // run backwards. With now at 1,000,000 an entry stamped 699,999 goes and one stamped 700,000
    // stays.
    while (!entries_.empty() && (entries_.front().timeStamp < now - dnrMatchedRulesKeptMilliseconds ||
                                 entries_.size() > dnrMaxKeptMatches))
        entries_.pop_front();
}

void DeclarativeNetRequestMatchLog::record(const DeclarativeNetRequestMatch& rule, std::int64_t tabID,
                                           double now) {
    entries_.push_back({rule, tabID, now});
    // Runs after the new entry is added, so the limit holds with that entry counted.
    forget(now);
}

JsonValue DeclarativeNetRequestMatchLog::matched(std::optional<std::int64_t> tabID,
                                                 std::optional<double> minTimeStamp, double now) {
    // Without this, matches past their time would still be listed when nothing has been recorded
    // since.
    forget(now);
    JsonValue list = JsonValue::array();
    for (const auto& entry : entries_) {
        if (tabID && entry.tabID != *tabID) continue;
        // The bound itself is excluded: with a minimum of 500, an entry stamped 500 is left out
        // and one stamped 501 is listed.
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
