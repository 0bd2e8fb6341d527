#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// An address as a browser reads it, then held in the generic URI syntax of RFC 3986 (uriparser
// checks it). Addresses are taken as the web engine and people write them: characters that
// the syntax refuses in the path, query and fragment ("[]", "|", "{}", a space, a "%" that
// starts no escape, a second "#", non-ASCII text) are percent-encoded, and a host written in
// Unicode is put in its ASCII form by IDNA (UTS #46, non-transitional), which is the form
// stored, compared and shown. Otherwise components are kept as written (no case folding, no
// decoding). Text with a control character, with white space at either end or before the
// path, with a host that IDNA refuses or with a port above 65535 does not parse. Relative
// references parse too and have no scheme.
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

    // The same address with another scheme; `scheme` must be a valid scheme ("http").
    Url withScheme(std::string_view scheme) const;
    Url withoutQueryAndFragment() const;
    // The address with `text` inserted at `offset` (a position in the absolute string). When the
    // offset lies in the path, query or fragment and `text` holds only unreserved characters
    // and percent escapes, the result is valid by construction and needs no new parse;
    // otherwise the combined text is parsed.
    std::optional<Url> inserting(std::size_t offset, std::string_view text) const;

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
    bool hasAuthority_ = false;
};

}  // namespace mirl
