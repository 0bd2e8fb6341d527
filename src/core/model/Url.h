#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// An address parsed strictly by the generic URI syntax: a text with a space, a character
// outside that syntax or a broken percent escape does not parse. Components are kept as
// written (no case folding, no percent decoding); the text itself is the absolute string.
// Relative references parse too and have no scheme.
class Url {
public:
    static std::optional<Url> parse(std::string_view text);

    const std::string& absoluteString() const { return text_; }

    // As written, so "HTTP" stays upper case; none for a relative reference.
    const std::optional<std::string>& scheme() const { return scheme_; }
    // The part before "@" (and before ":" inside it); present, possibly empty, when the
    // authority carries "@".
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    // None when there is no authority or its host is empty; an IPv6 literal keeps its brackets.
    const std::optional<std::string>& host() const { return host_; }
    // None when no port is written (an empty port after ":" counts as none).
    std::optional<int> port() const { return port_; }
    // Empty when there is none.
    const std::string& path() const { return path_; }
    // Present, possibly empty, when the text holds "?" (resp. "#").
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool hasUserInfo() const { return user_.has_value() || password_.has_value(); }

    bool operator==(const Url& other) const { return text_ == other.text_; }

private:
    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Whether an address text names a user or a password ("https://name:secret@host/"). Also
// answers for texts that do not parse, by looking at the authority, so a credential in a
// malformed address is still recognised.
bool addressCarriesUserInfo(std::string_view address);

}  // namespace mirl
