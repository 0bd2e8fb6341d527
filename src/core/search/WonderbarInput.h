#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The sources one palette search can be narrowed to, in the order they are listed.
enum class WonderbarScope { tabs, history, bookmarks, closed };

const char* toString(WonderbarScope scope);  // the raw name
// Exactly the four raw names, case-sensitively.
std::optional<WonderbarScope> wonderbarScopeFromString(std::string_view name);
const std::vector<WonderbarScope>& allWonderbarScopes();

// The address-bar text read as palette input: ">" and a command query, "@" and an unfinished
// scope name, or "@" with a scope name and the text to find in it.
struct WonderbarInput {
    enum class Kind { command, scopeCompletion, scoped };
    Kind kind = Kind::command;
    // The command query, the lower-cased scope prefix, or the scoped query (trimmed).
    std::string text;
    std::optional<WonderbarScope> scope;  // set for `scoped`

    bool operator==(const WonderbarInput&) const = default;
};

// None for ordinary address-bar text.
std::optional<WonderbarInput> parseWonderbarInput(std::string_view text);

// A palette command as a row carries it. The list of commands and what each does belong to the
// palette; the engine needs a command's identity (its case name and payload) and, for the
// scope command, its scope.
struct WonderbarCommand {
    std::string name;
    std::string payload;

    static WonderbarCommand scope(WonderbarScope scope) { return {"scope", toString(scope)}; }
    std::optional<WonderbarScope> scopeValue() const;
    // The text after "command-" in a command row's id: equal commands give equal keys.
    std::string key() const { return payload.empty() ? name : name + "-" + payload; }

    bool operator==(const WonderbarCommand&) const = default;
};

}  // namespace mirl
