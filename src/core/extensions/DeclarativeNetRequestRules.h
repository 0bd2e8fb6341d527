#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/DeclarativeNetRequest.h"
#include "core/extensions/ExtensionSideFile.h"

namespace mirl {

// A static ruleset the manifest names under "declarative_net_request.rule_resources".
struct DeclarativeNetRequestRuleset {
    std::string id;
    bool enabled = false;
    std::string path;
    bool operator==(const DeclarativeNetRequestRuleset&) const = default;
};

// The manifest's rulesets in its order; entries without a text id or path, or with an id
// given before, are left out.
std::vector<DeclarativeNetRequestRuleset> declarativeNetRequestRulesets(const JsonValue& manifest);

// The rules of a ruleset file: a JSON array of rule objects. Throws std::runtime_error with the
// reason for text that is no such array.
std::vector<JsonValue> readDeclarativeNetRequestRuleset(std::string_view json);

// The request rules of one loaded extension: its manifest's rulesets (which are enabled, kept
// across restarts until an update of the extension), its dynamic rules (kept across restarts)
// and its session rules (gone with the browser), and the declarativeNetRequest calls that read
// and change them. The caller compiles `rules()` after a change and answers the call once the
// engine has them.
class DeclarativeNetRequestRules {
public:
    // Reads what `recordFolder` kept; `readFile` reads a file of the extension by its path in
    // the extension (none when it can't). Unreadable kept state is set aside and starts over,
    // which `problem` hears.
    DeclarativeNetRequestRules(const JsonValue& manifest, std::filesystem::path recordFolder,
                               std::function<std::optional<std::string>(const std::string&)> readFile,
                               const SideFileProblem& problem = {});

    struct Outcome {
        JsonValue result;
        // The rules changed: compile them before answering.
        bool changed = false;
    };
    // Performs a "declarativeNetRequest.…" call with its one argument (null for none). Throws
    // ExtensionCallError with the documented text for a call it refuses; nothing changes then.
    Outcome perform(const std::string& api, const JsonValue& argument);

    // The rules to compile: the enabled rulesets' in the manifest's order, then the dynamic
    // ("_dynamic") and the session rules ("_session").
    std::vector<DeclarativeNetRequestRuleGroup> rules() const;
    // Why a ruleset's rules are missing from `rules()` (a file that couldn't be read), once each.
    std::vector<std::string> takeProblems();

private:
    void keep() const;
    // Sets a kept member and writes it down; a failed write puts the member back and throws.
    template <class Kept>
    void keepChanged(Kept& member, Kept changed);
    // Reads an enabled ruleset's rules once; a file that can't be read gives none, and a problem.
    void readRuleset(const DeclarativeNetRequestRuleset& ruleset);
    std::size_t staticRuleCount(const std::set<std::string>& enabled) const;

    std::vector<DeclarativeNetRequestRuleset> rulesets_;
    std::string version_;
    std::filesystem::path file_;
    std::function<std::optional<std::string>(const std::string&)> readFile_;
    std::set<std::string> enabled_;
    std::map<std::string, std::vector<JsonValue>> staticRules_;
    std::vector<JsonValue> dynamic_;
    std::vector<JsonValue> session_;
    std::vector<std::string> problems_;
};

}  // namespace mirl
