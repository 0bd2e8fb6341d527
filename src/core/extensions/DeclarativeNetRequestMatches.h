#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/DeclarativeNetRequest.h"

namespace mirl {

// Which of an extension's request rules acted on a request. The engine applies the compiled list
// without saying which rule matched, so the browser reads the same list again and applies it to
// the requests it sees, as the engine does: in the list's order, where a matching
// "ignore-previous-rules" undoes what the rules before it decided. The rule that decides last is
// the one that acted (a block, an allow over a lower block, an upgrade), with every header change
// left standing.

// A request as the matcher needs it.
struct DeclarativeNetRequestRequest {
    std::string url;
    // The documented resource type ("image", "main_frame", "sub_frame", ...).
    std::string type = "other";
    std::string method = "get";
    // The address of the document that makes the request, and of the tab's top document; for a
    // main frame's navigation both are the request's own address.
    std::string frameURL;
    std::string topURL;
    // The request goes to another site than the top document's.
    bool thirdParty = false;
};

struct DeclarativeNetRequestMatch {
    std::int64_t ruleID = 0;
    std::string ruleset;
    std::string action;
    bool operator==(const DeclarativeNetRequestMatch&) const = default;
};

class DeclarativeNetRequestMatcher {
public:
    // Reads the compilation's engine list; an engine rule the matcher can't read never matches.
    explicit DeclarativeNetRequestMatcher(const DeclarativeNetRequestCompilation& compilation);
    ~DeclarativeNetRequestMatcher();
    DeclarativeNetRequestMatcher(const DeclarativeNetRequestMatcher&) = delete;
    DeclarativeNetRequestMatcher& operator=(const DeclarativeNetRequestMatcher&) = delete;

    // The rules that acted on the request: the deciding one first, then the header changes.
    std::vector<DeclarativeNetRequestMatch> match(const DeclarativeNetRequestRequest& request) const;
    bool empty() const { return triggers_.empty(); }

private:
    struct Trigger;
    std::vector<std::unique_ptr<Trigger>> triggers_;
    // The triggers whose domain starts with a label, by that label; the others' positions.
    std::unordered_map<std::string, std::vector<std::size_t>> byLabel_;
    std::vector<std::size_t> unfiled_;
};

// How long a match is kept, and how many at most for one extension.
inline constexpr double dnrMatchedRulesKeptMilliseconds = 5 * 60 * 1000;
inline constexpr std::size_t dnrMaxKeptMatches = 10'000;

// The matches of one extension's rules lately, oldest first; times are milliseconds since the
// Unix epoch, as scripts count them.
class DeclarativeNetRequestMatchLog {
public:
    struct Entry {
        DeclarativeNetRequestMatch rule;
        std::int64_t tabID = -1;
        double timeStamp = 0;
    };

    // Keeps the match and forgets what is older than the kept window (or past the limit).
    void record(const DeclarativeNetRequestMatch& rule, std::int64_t tabID, double now);
    void clear() { entries_.clear(); }

    // The matches of the last five minutes as getMatchedRules answers them ({rulesMatchedInfo}),
    // of one tab only where `tabID` is given (-1: of no tab), since `minTimeStamp` where given.
    JsonValue matched(std::optional<std::int64_t> tabID, std::optional<double> minTimeStamp, double now);

private:
    void forget(double now);
    std::deque<Entry> entries_;
};

// The MatchedRuleInfo of one match: {rule: {ruleId, rulesetId}, tabId, timeStamp}.
JsonValue matchedRuleInfo(const DeclarativeNetRequestMatchLog::Entry& entry);

}  // namespace mirl
