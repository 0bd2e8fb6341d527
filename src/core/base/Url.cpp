#include "core/base/Url.h"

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

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
    // Text with a space or a byte outside ASCII is no URI; most typed searches end here.
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
            return std::nullopt;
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
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isUnreserved(static_cast<unsigned char>(text[i]))) continue;
        if (text[i] != '%' || i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)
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
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

bool addressCarriesUserInfo(std::string_view address) {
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

}  // namespace mirl
