#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// The request rules of the declarativeNetRequest API, turned into the engine's content rule
// list (the engine's JSON trigger and action format), which the web engine compiles off the
// main thread and applies to every load of the pages it is installed in. The engine gives no
// callback per request, so rules decide before a request leaves and no extension code runs.
//
// How the documented rule maps onto the engine:
// - priority: rules are written lowest first, and every rule but a header change is preceded
//   by an "ignore-previous-rules" with its own trigger, so the last matching rule, the one of
//   the highest priority, decides alone. At one priority, allow beats allowAllRequests beats
//   block beats upgradeScheme beats redirect, as documented.
// - urlFilter becomes the engine's regular expression ("||" a domain anchor, "|" an end
//   anchor, "*" any text, "^" a separator or the end); regexFilter is taken as it stands when
//   the engine's subset of regular expressions can read it.
// - requestDomains join the URL pattern (one engine rule per domain); initiatorDomains and
//   excludedInitiatorDomains become the frame-URL condition; domainType the load type;
//   resourceTypes the engine's resource types and load contexts; requestMethods one engine
//   rule per method.
// - A rule the engine can't express exactly is refused with its id and the reason, never
//   widened: the engine has one frame or page condition per trigger and no condition on what
//   a request's URL must not be (excludedRequestDomains), and tab ids don't reach it.

inline constexpr std::size_t dnrGuaranteedMinimumStaticRules = 30'000;
inline constexpr std::size_t dnrMaxStaticRulesets = 100;
inline constexpr std::size_t dnrMaxEnabledStaticRulesets = 50;
inline constexpr std::size_t dnrMaxDynamicRules = 30'000;
inline constexpr std::size_t dnrMaxSessionRules = 5'000;
inline constexpr std::size_t dnrMaxRegexRules = 1'000;

struct DeclarativeNetRequestRefusal {
    // The rule's id; 0 when the rule had no usable id.
    std::int64_t ruleID = 0;
    std::string reason;
    // The rule's group: its static ruleset's id, "_dynamic" or "_session"; empty for one list.
    std::string ruleset;
    bool operator==(const DeclarativeNetRequestRefusal&) const = default;
};

// Which documented rule an engine rule came from, and what it does for that rule.
struct DeclarativeNetRequestRuleOrigin {
    std::int64_t ruleID = 0;
    std::string ruleset;
    // The documented action type ("block", "allow", "allowAllRequests", "upgradeScheme", ...).
    std::string action;
    // The "ignore-previous-rules" written before a deciding rule, not the rule's own action.
    bool clearsLower = false;
    bool operator==(const DeclarativeNetRequestRuleOrigin&) const = default;
};

struct DeclarativeNetRequestCompilation {
    // The engine's rule list, a JSON array; "[]" when no rule was taken.
    std::string ruleList = "[]";
    // The origin of each of the list's engine rules, in its order.
    std::vector<DeclarativeNetRequestRuleOrigin> origins;
    // The documented rules taken, and the engine rules they became.
    std::size_t acceptedRules = 0;
    std::size_t engineRules = 0;
    std::vector<DeclarativeNetRequestRefusal> refused;
};

// What the engine applies of the actions it accepts. WebKitGTK compiles redirects and header
// changes but applies them only for lists tied to an extension of its own, which the toolkit's
// content filters are not: until requests are redirected another way, such rules are refused
// rather than taken and silently dropped.
struct DeclarativeNetRequestEngine {
    bool appliesRedirects = false;
    bool appliesHeaderChanges = false;
};

// Compiles one extension's rules (its enabled static rulesets, then its dynamic and session
// rules, each a documented Rule object). A rule id used twice is refused the second time;
// regular-expression rules past the limit are refused. `extensionBaseURL` ("webkit-extension://
// <id>/") resolves redirects to an extension path.
DeclarativeNetRequestCompilation compileDeclarativeNetRequestRules(const std::vector<JsonValue>& rules,
                                                                   std::string_view extensionBaseURL,
                                                                   DeclarativeNetRequestEngine engine = {});

// Rules of one source (a static ruleset, the dynamic or the session rules), whose ids are
// unique within it only.
struct DeclarativeNetRequestRuleGroup {
    std::string name;
    std::vector<JsonValue> rules;
};
// The rules of every group in one list, so that priorities hold across them.
DeclarativeNetRequestCompilation compileDeclarativeNetRequestRules(
    const std::vector<DeclarativeNetRequestRuleGroup>& groups, std::string_view extensionBaseURL,
    DeclarativeNetRequestEngine engine = {});

// What isRegexSupported answers: supported, or the documented reason ("syntaxError").
struct DeclarativeNetRequestRegexSupport {
    bool isSupported = false;
    std::optional<std::string> reason;
    bool operator==(const DeclarativeNetRequestRegexSupport&) const = default;
};
DeclarativeNetRequestRegexSupport declarativeNetRequestRegexSupport(std::string_view regex);

// A urlFilter as the engine's regular expression; none (with the reason) for a filter the
// documented syntax refuses: empty, non-ASCII, "||" or "|" out of place.
std::optional<std::string> declarativeNetRequestURLPattern(std::string_view urlFilter,
                                                           std::string* reason = nullptr);

}  // namespace mirl
