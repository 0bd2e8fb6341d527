/*
 * Sorts address-bar text into palette input or ordinary text by its first character after
 * trimming. The scope names from toString() are the one spelling used throughout: the exact lookup
 * and the prefix test both walk the list of scopes and compare against them.
 */
#include "core/search/WonderbarInput.h"

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"

namespace mirl {

const char* toString(WonderbarScope scope) {
    switch (scope) {
        case WonderbarScope::tabs:
            return "tabs";
        case WonderbarScope::history:
            return "history";
        case WonderbarScope::bookmarks:
            return "bookmarks";
        case WonderbarScope::closed:
            return "closed";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "tabs";
}

std::optional<WonderbarScope> wonderbarScopeFromString(std::string_view name) {
    for (auto scope : allWonderbarScopes()) {
        if (name == toString(scope)) return scope;
    }
    return std::nullopt;
}

const std::vector<WonderbarScope>& allWonderbarScopes() {
    static const std::vector<WonderbarScope> scopes = {WonderbarScope::tabs, WonderbarScope::history,
                                                       WonderbarScope::bookmarks, WonderbarScope::closed};
    return scopes;
}

std::optional<WonderbarInput> parseWonderbarInput(std::string_view raw) {
    std::string_view text = trimmedWhitespaceAndNewlines(raw);
    if (text.starts_with('>')) {
        return WonderbarInput{WonderbarInput::Kind::command,
                              std::string(trimmedWhitespaceAndNewlines(text.substr(1))), std::nullopt};
    }
    if (!text.starts_with('@')) return std::nullopt;
    // Moves `end` to the first whitespace or the end of the text, a whole scalar at a time so that
    // a multi-byte character is never split. For "@tabs foo" it stops at 5, giving the word "tabs"
    // and the query "foo".
    std::size_t end = 1;
    while (end < text.size()) {
        std::size_t next = end;
        if (isWhitespaceOrNewline(nextScalar(text, next))) break;
        end = next;
    }
    std::string word = lowercased(text.substr(1, end - 1));
    if (auto scope = wonderbarScopeFromString(word)) {
        return WonderbarInput{WonderbarInput::Kind::scoped,
                              std::string(trimmedWhitespaceAndNewlines(text.substr(end))), scope};
    }
    // Only a word still being typed can be completed: "@his" gives a completion, while "@his foo"
    // is ordinary text. A lone "@" has an empty word, which every name starts with, so it
    // completes too. A full name such as "@tabs" was already taken above as a scope with an empty
    // query.
    if (end == text.size()) {
        for (auto scope : allWonderbarScopes()) {
            if (std::string_view(toString(scope)).starts_with(word)) {
                return WonderbarInput{WonderbarInput::Kind::scopeCompletion, word, std::nullopt};
            }
        }
    }
    return std::nullopt;
}

std::optional<WonderbarScope> WonderbarCommand::scopeValue() const {
    if (name != "scope") return std::nullopt;
    return wonderbarScopeFromString(payload);
}

}  // namespace mirl
