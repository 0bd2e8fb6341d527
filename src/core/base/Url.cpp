#include "core/base/Url.h"

#include <idn2.h>
#include <unicode/uchar.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/base/Text.h"

namespace mirl {

namespace {

// The parser's bookkeeping (a node per path segment) comes from a buffer on the stack, so a
// parse on every keystroke costs no heap traffic; an unusually long path spills to malloc.
class ParseArena {
public:
    ParseArena() {
        manager_.malloc = [](UriMemoryManager* m, std::size_t size) { return arena(m).allocate(size); };
        manager_.calloc = [](UriMemoryManager* m, std::size_t count, std::size_t size) -> void* {
            if (size != 0 && count > SIZE_MAX / size) return nullptr;
            void* p = arena(m).allocate(count * size);
            if (p) std::memset(p, 0, count * size);
            return p;
        };
        manager_.realloc = [](UriMemoryManager* m, void* p, std::size_t size) {
            return arena(m).reallocate(p, size);
        };
        manager_.reallocarray = [](UriMemoryManager* m, void* p, std::size_t count,
                                   std::size_t size) -> void* {
            if (size != 0 && count > SIZE_MAX / size) return nullptr;
            return arena(m).reallocate(p, count * size);
        };
        manager_.free = [](UriMemoryManager* m, void* p) { arena(m).release(p); };
        manager_.userData = this;
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    UriMemoryManager* manager() { return &manager_; }

private:
    // Each block starts with its size, so a reallocation knows how much to copy.
    static constexpr std::size_t header = alignof(std::max_align_t);

    static ParseArena& arena(UriMemoryManager* m) { return *static_cast<ParseArena*>(m->userData); }
    bool owns(const void* p) const {
        auto* byte = static_cast<const unsigned char*>(p);
        return byte >= buffer_ && byte < buffer_ + sizeof buffer_;
    }
    void* allocate(std::size_t size) {
        std::size_t rounded = (size + header - 1) / header * header;
        unsigned char* block;
        if (rounded >= size && header + rounded <= sizeof buffer_ - used_) {
            block = buffer_ + used_;
            used_ += header + rounded;
        } else {
            block = static_cast<unsigned char*>(std::malloc(header + size));
            if (!block) return nullptr;
        }
        std::memcpy(block, &size, sizeof size);
        return block + header;
    }
    void* reallocate(void* p, std::size_t size) {
        if (!p) return allocate(size);
        std::size_t old;
        std::memcpy(&old, static_cast<unsigned char*>(p) - header, sizeof old);
        void* moved = allocate(size);
        if (!moved) return nullptr;
        std::memcpy(moved, p, std::min(old, size));
        release(p);
        return moved;
    }
    void release(void* p) {
        if (p && !owns(p)) std::free(static_cast<unsigned char*>(p) - header);
    }

    UriMemoryManager manager_{};
    alignas(std::max_align_t) unsigned char buffer_[2048];
    std::size_t used_ = 0;
};

// Frees what the parser allocated, whatever way parse() leaves.
struct ParsedUri {
    ParseArena arena;
    UriUriA uri{};
    ~ParsedUri() { uriFreeUriMembersMmA(&uri, arena.manager()); }
};

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isQueryItemCharacter(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
        case '/':
        case '?':
        case ':':
        case '@':
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ',':
        case ';':
            return true;
        default:
            return false;
    }
}

// The first position at or after `from` holding one of `delimiters`, or the end.
std::size_t findAny(std::string_view text, std::size_t from, std::string_view delimiters) {
    for (std::size_t i = from; i < text.size(); ++i)
        for (char d : delimiters)
            if (text[i] == d) return i;
    return text.size();
}

bool isSubDelimiter(unsigned char c) {
    switch (c) {
        case '!':
        case '$':
        case '&':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
            return true;
        default:
            return false;
    }
}

bool isHexDigit(char c) { return hexDigitValue(c) >= 0; }

// The characters that stand for themselves in a path; a query and a fragment also take "?".
bool isPathCharacter(unsigned char c) {
    return isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/';
}

bool isSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSchemeCharacter(char c) {
    return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of the scheme the text starts with ("https" of "https://..."), or 0.
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isSchemeStart(text[0])) return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':') return i;
        if (!isSchemeCharacter(text[i])) return 0;
    }
    return 0;
}

void appendEscape(std::string& out, unsigned char byte) {
    out += '%';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
}

// Whether `text[i]` must be percent-encoded in a path (or, with `query`, a query or fragment):
// a character outside the grammar, a "%" that starts no escape, or a second "#".
bool needsEscape(std::string_view text, std::size_t i, bool queryOrFragment) {
    auto c = static_cast<unsigned char>(text[i]);
    if (isPathCharacter(c) || (queryOrFragment && c == '?')) return false;
    if (c == '%') return !(i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]));
    return true;
}

void appendEncoded(std::string& out, std::string_view part, bool queryOrFragment) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (needsEscape(part, i, queryOrFragment))
            appendEscape(out, static_cast<unsigned char>(part[i]));
        else
            out += part[i];
    }
}

bool isASCII(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The text as a browser reads an address it is given, ready for the strict grammar: the host
// of an authority in its ASCII form and the characters that the grammar refuses in the path,
// query and fragment percent-encoded. `out` stays empty when the text needs no change. False
// for text no browser would take: control characters, white space at either end or in front
// of the path, and a host that IDNA refuses.
bool browserForm(std::string_view text, std::string& out) {
    bool clean = true;
    bool fragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < ' ' || c == 0x7F) return false;
        if (c == '#' && !fragment)
            fragment = true;
        else if (c != '?' && needsEscape(text, i, false))
            clean = false;
    }
    if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
    if (clean) return true;

    // Where the parts start: the scheme ends at its ":", the authority runs from "//" to the
    // first "/", "?" or "#", the path to the first "?" or "#", the query to the first "#".
    std::size_t position = schemeLength(text);
    if (position > 0) ++position;
    std::size_t authorityStart = std::string_view::npos, authorityEnd = position;
    if (text.substr(position, 2) == "//") {
        authorityStart = position + 2;
        authorityEnd = findAny(text, authorityStart, "/?#");
    }
    std::size_t pathEnd = findAny(text, authorityEnd, "?#");
    std::size_t fragmentStart = text.find('#', pathEnd);
    std::size_t queryEnd = fragmentStart == std::string_view::npos ? text.size() : fragmentStart;

    std::string_view head = text.substr(0, authorityEnd);
    if (authorityStart != std::string_view::npos && !isASCII(head)) {
        std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
        std::size_t hostStart = authority.rfind('@');
        hostStart = hostStart == std::string_view::npos ? 0 : hostStart + 1;
        std::size_t hostEnd = authority.find(':', hostStart);
        if (hostEnd == std::string_view::npos) hostEnd = authority.size();
        auto host = asciiDomainName(authority.substr(hostStart, hostEnd - hostStart));
        if (!host) return false;
        out.append(text.substr(0, authorityStart + hostStart))
            .append(*host)
            .append(authority.substr(hostEnd));
    } else {
        out.append(head);
    }
    // White space before the path would be part of the scheme or the host.
    if (out.find(' ') != std::string::npos) return false;
    appendEncoded(out, text.substr(authorityEnd, pathEnd - authorityEnd), false);
    if (pathEnd < queryEnd) {
        out += '?';
        appendEncoded(out, text.substr(pathEnd + 1, queryEnd - pathEnd - 1), true);
    }
    if (fragmentStart != std::string_view::npos) {
        out += '#';
        appendEncoded(out, text.substr(fragmentStart + 1), true);
    }
    return true;
}

template <class Keep>
std::string percentEncode(std::string_view text, Keep keep) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    auto encodeByte = [&](unsigned char byte) {
        out += '%';
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0x0F];
    };
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (keep(byte))
                out += static_cast<char>(byte);
            else
                encodeByte(byte);
            ++i;
            continue;
        }
        std::size_t start = i;
        char32_t c = nextScalar(text, i);
        std::string bytes;
        if (c == 0xFFFD && i - start == 1)
            appendUtf8(bytes, c);
        else
            bytes = text.substr(start, i - start);
        for (char b : bytes) encodeByte(static_cast<unsigned char>(b));
    }
    return out;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.size() > addressByteLimit) return std::nullopt;
    std::string rewritten;
    if (!browserForm(text, rewritten)) return std::nullopt;
    if (!rewritten.empty()) text = rewritten;
    // Whatever could not be put in ASCII (a user name in Unicode) is outside the grammar.
    if (!isASCII(text)) return std::nullopt;
    ParsedUri parsed;
    const char* errorPosition = nullptr;
    if (uriParseSingleUriExMmA(&parsed.uri, text.data(), text.data() + text.size(), &errorPosition,
                               parsed.arena.manager()) != URI_SUCCESS)
        return std::nullopt;

    // The parser has checked the grammar; the components are found by their delimiters, which
    // cannot occur inside the parts before them.
    Url url;
    url.text_ = std::string(text);
    std::string_view t = text;
    std::size_t position = 0;
    if (parsed.uri.scheme.first) {
        std::size_t colon = static_cast<std::size_t>(parsed.uri.scheme.afterLast - parsed.uri.scheme.first);
        url.scheme_ = std::string(t.substr(0, colon));
        position = colon + 1;
    }
    if (t.substr(position, 2) == "//") {
        url.hasAuthority_ = true;
        position += 2;
        std::size_t authorityEnd = findAny(t, position, "/?#");
        std::string_view authority = t.substr(position, authorityEnd - position);
        std::size_t hostStart = position;
        if (auto at = authority.find('@'); at != std::string_view::npos) {
            std::string_view userInfo = authority.substr(0, at);
            auto separator = userInfo.find(':');
            url.user_ = std::string(userInfo.substr(0, separator));
            if (separator != std::string_view::npos)
                url.password_ = std::string(userInfo.substr(separator + 1));
            hostStart = position + at + 1;
        }
        std::size_t hostEnd;
        if (hostStart < authorityEnd && t[hostStart] == '[')
            hostEnd = t.find(']', hostStart) + 1;
        else
            hostEnd = std::min(findAny(t, hostStart, ":"), authorityEnd);
        if (hostEnd > hostStart) url.host_ = std::string(t.substr(hostStart, hostEnd - hostStart));
        if (hostEnd < authorityEnd && t[hostEnd] == ':') {
            std::string_view digits = t.substr(hostEnd + 1, authorityEnd - hostEnd - 1);
            if (!digits.empty()) {
                long value = 0;
                for (char c : digits) {
                    value = value * 10 + (c - '0');
                    if (value > 65535) return std::nullopt;  // no such port: not a usable address
                }
                url.port_ = static_cast<int>(value);
            }
        }
        position = authorityEnd;
    }

    std::size_t pathEnd = findAny(t, position, "?#");
    url.path_ = std::string(t.substr(position, pathEnd - position));
    if (pathEnd < t.size() && t[pathEnd] == '?') {
        std::size_t queryEnd = findAny(t, pathEnd + 1, "#");
        url.query_ = std::string(t.substr(pathEnd + 1, queryEnd - pathEnd - 1));
        pathEnd = queryEnd;
    }
    if (pathEnd < t.size() && t[pathEnd] == '#') url.fragment_ = std::string(t.substr(pathEnd + 1));
    return url;
}

std::optional<PlainUrlParts> plainUrlParts(std::string_view text) {
    PlainUrlParts parts;
    std::size_t i = schemeLength(text);
    if (i == 0 || text.substr(i, 3) != "://") return std::nullopt;
    parts.scheme = text.substr(0, i);
    i += 3;
    std::size_t hostStart = i;
    while (i < text.size() && isUnreserved(static_cast<unsigned char>(text[i]))) ++i;
    if (i == hostStart) return std::nullopt;
    parts.host = text.substr(hostStart, i - hostStart);
    if (i < text.size() && text[i] == ':') {
        std::size_t digitsStart = ++i;
        int value = 0;
        while (i < text.size() && isAsciiDigit(text[i]) && i - digitsStart < 5) value = value * 10 + (text[i++] - '0');
        if (i == digitsStart || value > 65535) return std::nullopt;
        parts.port = value;
    }
    if (i < text.size() && text[i] != '/' && text[i] != '?' && text[i] != '#') return std::nullopt;
    std::size_t pathStart = i;
    std::size_t pathEnd = text.size();
    bool fragment = false;
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (isPathCharacter(c)) continue;
        if (c == '%') {
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return std::nullopt;
            i += 2;
        } else if (c == '?' || (c == '#' && !fragment)) {
            if (pathEnd == text.size()) {
                pathEnd = i;
                parts.hasQuery = c == '?';
            }
            fragment = fragment || c == '#';
        } else {
            return std::nullopt;
        }
    }
    parts.path = text.substr(pathStart, pathEnd - pathStart);
    parts.withoutQueryAndFragment = text.substr(0, pathEnd);
    return parts;
}

std::optional<PlainUrlParts> plainUrlPartsAsParsed(std::string_view text, std::string& storage) {
    storage.clear();
    if (!browserForm(text, storage)) return std::nullopt;
    return plainUrlParts(storage.empty() ? text : std::string_view(storage));
}

Url Url::withScheme(std::string_view scheme) const {
    Url url = *this;
    std::size_t oldLength = scheme_ ? scheme_->size() + 1 : 0;
    url.text_ = std::string(scheme) + ":" + text_.substr(oldLength);
    url.scheme_ = std::string(scheme);
    return url;
}

Url Url::withoutQueryAndFragment() const {
    Url url = *this;
    std::size_t end = std::min(text_.find('?'), text_.find('#'));
    if (end != std::string::npos) url.text_.erase(end);
    url.query_.reset();
    url.fragment_.reset();
    return url;
}

std::optional<Url> Url::inserting(std::size_t offset, std::string_view text) const {
    if (offset > text_.size()) return std::nullopt;
    auto reparsed = [&] {
        std::string combined = text_;
        combined.insert(offset, text);
        return parse(combined);
    };
    // Text right after a "%" or "%X" would complete that escape.
    if ((offset >= 1 && text_[offset - 1] == '%') || (offset >= 2 && text_[offset - 2] == '%'))
        return reparsed();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isUnreserved(static_cast<unsigned char>(text[i]))) continue;
        if (text[i] != '%' || i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0)
            return reparsed();
        i += 2;
    }
    // Where each component starts in the text: the path follows the authority, the query a "?"
    // and the fragment a "#".
    std::size_t fragmentStart = fragment_ ? text_.size() - fragment_->size() : text_.size() + 1;
    std::size_t queryEnd = fragment_ ? fragmentStart - 1 : text_.size();
    std::size_t queryStart = query_ ? queryEnd - query_->size() : queryEnd + 1;
    std::size_t pathEnd = query_ ? queryStart - 1 : queryEnd;
    std::size_t pathStart = pathEnd - path_.size();

    Url url;
    url.text_.reserve(text_.size() + text.size());
    url.text_.append(text_, 0, offset).append(text).append(text_, offset);
    url.scheme_ = scheme_;
    url.user_ = user_;
    url.password_ = password_;
    url.host_ = host_;
    url.port_ = port_;
    url.path_ = path_;
    url.query_ = query_;
    url.fragment_ = fragment_;
    url.hasAuthority_ = hasAuthority_;
    // Text at the very start of the path would join the authority.
    if (offset >= pathStart && offset <= pathEnd && !(hasAuthority_ && offset == pathStart))
        url.path_.insert(offset - pathStart, text);
    else if (query_ && offset >= queryStart && offset <= queryEnd)
        url.query_->insert(offset - queryStart, text);
    else if (fragment_ && offset >= fragmentStart)
        url.fragment_->insert(offset - fragmentStart, text);
    else
        return reparsed();
    return url;
}

std::string percentEncodeUnreserved(std::string_view text) { return percentEncode(text, isUnreserved); }

std::string percentEncodeQueryItem(std::string_view text) {
    return percentEncode(text, isQueryItemCharacter);
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexDigitValue(text[i + 1]);
        int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::optional<std::string> asciiDomainName(std::string_view name) {
    if (isASCII(name)) return std::string(name);
    if (!isValidUtf8(name)) return std::nullopt;
    std::string text(name);
    char* ascii = nullptr;
    // Non-transitional: "faß.de" keeps its sharp s instead of becoming "fass.de".
    if (idn2_to_ascii_8z(text.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK)
        return std::nullopt;
    std::string out = ascii;
    idn2_free(ascii);
    return out;
}

namespace {

// Characters that can reorder, hide or fake what the reader sees: controls, format characters
// (the bidi controls among them), separators other than the plain space (a no-break space reads
// as one), unassigned and private-use code points, and whatever draws nothing.
bool isDeceptive(char32_t c) {
    if (c == U' ') return false;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
            return true;
        default:
            break;
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR);
}

// Escapes whose decoding would change the address when the text is submitted again.
bool changesAddress(unsigned char byte) {
    return byte == ' ' || byte == '%' || byte == '/' || byte == '?' || byte == '#';
}

}  // namespace

std::string percentDecodedForReading(std::string_view text, AddressReading reading) {
    std::string out;
    out.reserve(text.size());
    std::string bytes;  // the bytes of a run of escapes
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%' || i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
            out += text[i++];
            continue;
        }
        // A run of escapes is decoded as a whole, since one character may take several.
        std::size_t runStart = i;
        bytes.clear();
        while (i + 2 < text.size() && text[i] == '%' && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            bytes += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 3;
        }
        for (std::size_t b = 0; b < bytes.size();) {
            std::size_t length = utf8SequenceLength(bytes, b);
            std::string_view escapes = text.substr(runStart + 3 * b, 3 * std::max<std::size_t>(length, 1));
            if (length == 0) {
                out.append(escapes);  // not UTF-8: the byte stays encoded
                ++b;
                continue;
            }
            std::size_t next = b;
            char32_t c = nextScalar(bytes, next);
            bool keep = isDeceptive(c) || (reading == AddressReading::editable && length == 1 &&
                                           changesAddress(static_cast<unsigned char>(bytes[b])));
            if (keep)
                out.append(escapes);
            else
                out.append(bytes, b, length);
            b += length;
        }
    }
    return out;
}

bool addressCarriesUserInfo(std::string_view address) {
    // User information always ends in "@"; most addresses are settled without parsing.
    if (address.find('@') == std::string_view::npos) return false;
    if (auto url = Url::parse(address)) return url->hasUserInfo();
    // Not a valid address: look for "@" in whatever stands where the authority would be.
    auto start = address.find("//");
    if (start == std::string_view::npos) return false;
    auto colon = address.find(':');
    if (start != 0 && (colon == std::string_view::npos || colon + 1 != start)) return false;
    auto authority = address.substr(start + 2);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    return authority.find('@') != std::string_view::npos;
}

std::string_view boundedAddress(std::string_view address) {
    if (address.size() <= addressByteLimit) return address;
    auto fits = [](std::size_t end) { return end != std::string_view::npos && end <= addressByteLimit; };
    // The first "#" ends the query, and the first "?" before it starts one.
    std::size_t fragment = address.find('#');
    if (fits(fragment)) return address.substr(0, fragment);
    std::size_t query = address.substr(0, fragment).find('?');
    if (fits(query)) return address.substr(0, query);
    std::size_t authority = address.substr(0, std::min(addressByteLimit, address.size())).find("://");
    if (authority == std::string_view::npos) return {};
    // A "?" or "#" this early would have been cut above, so a fitting end is the path's "/".
    std::size_t path = address.find_first_of("/?#", authority + 3);
    if (path == std::string_view::npos || path >= addressByteLimit || address[path] != '/') return {};
    return address.substr(0, path + 1);
}

}  // namespace mirl
