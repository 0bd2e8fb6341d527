#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/UrlValue.h"

namespace mirl {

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

// The longest address mirl keeps, shows or parses, in bytes (other browsers hold addresses to
// the same 2 MiB). A page can make its own address as long as it likes, and every copy of it,
// every label that lays it out and every saved session would pay for each byte.
inline constexpr std::size_t addressByteLimit = 2 * 1024 * 1024;
// The address as mirl keeps it: `address` itself when it fits the limit, else the first of these
// that fits: the address without its fragment, without its query too, or only its scheme and
// authority with "/" ("https://host/"). Each is a leading part of the text, so the answer views
// `address`; it is empty when not even the authority fits.
std::string_view boundedAddress(std::string_view address);

}  // namespace mirl
