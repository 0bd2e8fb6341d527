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

// The components of an address of the plain form scheme "://" host [":" port] path ["?" query]
// ["#" fragment] that Url::parse() takes as it is: the same components parse() gives, found
// without building a Url. None for anything else (user information, an IP literal, a character
// to encode, a second "#"), which parse() decides.
struct PlainUrlParts {
    std::string_view scheme;
    std::string_view host;
    std::optional<int> port;
    std::string_view path;
    bool hasQuery = false;
    std::string_view withoutQueryAndFragment;
};
std::optional<PlainUrlParts> plainUrlParts(std::string_view text);
// The same parts of the text parse() reads for `text`: its host in ASCII form and the characters
// the grammar refuses percent-encoded. That text is kept in `storage` when it differs.
std::optional<PlainUrlParts> plainUrlPartsAsParsed(std::string_view text, std::string& storage);

// Percent-encoding with the RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~) kept and every
// other byte of the UTF-8 text written as "%XX" (upper-case hex): a space is %20, "+" %2B, "&"
// %26. Bytes that are not valid UTF-8 are encoded as U+FFFD.
std::string percentEncodeUnreserved(std::string_view text);
// The encoding of a query item's name or value: also keeps the characters that may stand in a
// query as they are ("/", "?", ":", "@" and "!$'()*,;"), but encodes the item separators "&"
// and "=" and "+", which servers read as a space.
std::string percentEncodeQueryItem(std::string_view text);
// Decodes "%XX" escapes; none when an escape is malformed or the result is not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

// A domain name in its ASCII form: unchanged when it is ASCII already, else through IDNA
// (UTS #46 non-transitional, so "faß.de" stays a name of its own); none when IDNA refuses it.
std::optional<std::string> asciiDomainName(std::string_view name);

// Who reads a decoded address: the address label only shows it; text the user can edit and
// submit again must still name the same address.
enum class AddressReading { label, editable };

// An address component ("/K%C3%B6ln") with its "%XX" escapes decoded for reading ("/Köln").
// Escapes stay as they are where the character could reorder, hide or fake what the reader
// sees (general categories Cc, Cf, Zl and Zp, default-ignorable code points) and where the
// bytes are not UTF-8. For `editable` text %20, %25, %2F, %3F and %23 stay encoded too.
std::string percentDecodedForReading(std::string_view text, AddressReading reading);

// Whether an address text names a user or a password ("https://name:secret@host/"). Also
// answers for texts that do not parse, by looking at the authority, so a credential in a
// malformed address is still recognised.
bool addressCarriesUserInfo(std::string_view address);

}  // namespace mirl
