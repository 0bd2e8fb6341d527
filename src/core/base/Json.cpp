#include "core/base/Json.h"

#include "core/base/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/base/Base64.h"
#include "core/base/Text.h"

namespace mirl {

// ---- errors ----

namespace {

const char* const unreadableText = "The data couldn’t be read because it isn’t in the correct format.";

std::string memberName(std::string_view path) {
    return std::string("“") + (path.empty() ? std::string("the document") : std::string(path)) + "”";
}

std::string componentJoin(std::string_view component, std::string_view rest) {
    if (rest.empty()) return std::string(component);
    if (rest.front() == '[') return std::string(component) + std::string(rest);
    return std::string(component) + "." + std::string(rest);
}

[[noreturn]] void failUnreadable() { throw JsonError(unreadableText); }

[[noreturn]] void failWrongFormAt(std::string_view path) {
    throw JsonError("The data couldn’t be read because " + memberName(path) +
                    " isn’t in the correct format.");
}

}  // namespace

JsonWriteError::JsonWriteError(std::string path, std::string reason)
    : JsonError("The data couldn’t be written because " + memberName(path) + " " + reason + "."),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

JsonWriteError JsonWriteError::prefixed(std::string_view component) const {
    return JsonWriteError(componentJoin(component, path_), reason_);
}

std::string jsonIndexComponent(std::size_t index) { return "[" + std::to_string(index) + "]"; }

// ---- numbers and strings ----

namespace {

// The shortest digits that read back as the same value, in the coder's layout: plain
// decimals for ordinary magnitudes, an exponent for the very small and the very large.
// Returns the length written; `out` holds at least 32 characters.
std::size_t formatDoubleInto(char* out, double value) {
    if (value == 0) {
        if (std::signbit(value)) {
            std::memcpy(out, "-0", 2);
            return 2;
        }
        out[0] = '0';
        return 1;
    }
    char scientific[32];
    auto [end, ec] =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(scientific, 'e', end - scientific));
    const char* exponentText = e + 1;
    bool negativeExponent = *exponentText == '-';
    if (*exponentText == '-' || *exponentText == '+') ++exponentText;
    int exponent = 0;
    std::from_chars(exponentText, end, exponent);
    if (negativeExponent) exponent = -exponent;
    char digits[24] = {};
    std::size_t count = 0;
    for (const char* p = scientific; p < e; ++p)
        if (*p >= '0' && *p <= '9') digits[count++] = *p;

    char* o = out;
    if (value < 0) *o++ = '-';
    if (exponent < -4 || std::fabs(value) > 0x1.0p54) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, count - 1);
            o += count - 1;
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        int magnitude = std::abs(exponent);
        if (magnitude < 10) *o++ = '0';
        o = std::to_chars(o, o + 4, magnitude).ptr;
        return static_cast<std::size_t>(o - out);
    }
    if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
        std::memcpy(o, digits, count);
        o += count;
        return static_cast<std::size_t>(o - out);
    }
    auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (count <= integerDigits) {
        std::memcpy(o, digits, count);
        o += count;
        for (std::size_t i = count; i < integerDigits; ++i) *o++ = '0';
        return static_cast<std::size_t>(o - out);
    }
    std::memcpy(o, digits, integerDigits);
    o += integerDigits;
    *o++ = '.';
    std::memcpy(o, digits + integerDigits, count - integerDigits);
    o += count - integerDigits;
    return static_cast<std::size_t>(o - out);
}

// Printable ASCII other than '"', '\\' and '/' goes out as it is.
constexpr auto plainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\' && c != '/';
    return plain;
}();

// The longest a character of text can become: a control character's "\u00XX".
constexpr std::size_t longestEscape = 6;

// Writes a string's text between the quotes from `o`, which has room for longestEscape
// characters per byte of text; returns where it ends.
char* writeStringBody(char* o, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        auto c = static_cast<unsigned char>(text[i]);
        if (plainBytes[c]) {
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                std::memcpy(o, "\xEF\xBF\xBD", 3);  // a broken byte becomes U+FFFD, never invalid output
                o += 3;
                ++i;
            } else {
                std::memcpy(o, text.data() + i, length);
                o += length;
                i += length;
            }
            continue;
        }
        *o++ = '\\';
        switch (c) {
            case '"':
                *o++ = '"';
                break;
            case '\\':
                *o++ = '\\';
                break;
            case '/':
                *o++ = '/';
                break;
            case '\b':
                *o++ = 'b';
                break;
            case '\f':
                *o++ = 'f';
                break;
            case '\n':
                *o++ = 'n';
                break;
            case '\r':
                *o++ = 'r';
                break;
            case '\t':
                *o++ = 't';
                break;
            default:
                std::memcpy(o, "u00", 3);
                o += 3;
                *o++ = hex[c >> 4];
                *o++ = hex[c & 0x0F];
        }
        ++i;
    }
    return o;
}

}  // namespace

std::string formatDouble(double value) {
    char buffer[40];
    return std::string(buffer, formatDoubleInto(buffer, value));
}

// ---- writing ----

char* JsonWriter::room(std::size_t size) {
    if (out_.size() - used_ < size) out_.resize(std::max(out_.size() * 2, used_ + size + 256));
    return out_.data() + used_;
}

void JsonWriter::put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
}

std::string JsonWriter::take() {
    if (!lent_.empty()) return takePieces().joined();
    out_.resize(used_);
    used_ = 0;
    return std::move(out_);
}

JsonPieces JsonWriter::takePieces() {
    out_.resize(used_);
    used_ = 0;
    return JsonPieces{std::move(out_), std::exchange(lent_, {})};
}

std::vector<std::string_view> JsonPieces::parts() const {
    std::vector<std::string_view> parts;
    parts.reserve(lent.size() * 2 + 1);
    std::size_t from = 0;
    for (const auto& piece : lent) {
        if (piece.at > from) parts.push_back(std::string_view(own).substr(from, piece.at - from));
        if (!piece.text.empty()) parts.push_back(piece.text);
        from = piece.at;
    }
    if (from < own.size()) parts.push_back(std::string_view(own).substr(from));
    return parts;
}

std::size_t JsonPieces::size() const {
    std::size_t size = own.size();
    for (const auto& piece : lent) size += piece.text.size();
    return size;
}

std::string JsonPieces::joined() const {
    std::string text;
    text.reserve(size());
    for (auto part : parts()) text.append(part);
    return text;
}

void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_) put(',');
    first_ = false;
}

void JsonWriter::open(char bracket) {
    if (depth_ == jsonDepthLimit) throw JsonWriteError({}, "is nested too deeply");
    separate();
    put(bracket);
    ++depth_;
    first_ = true;
}

void JsonWriter::null() {
    separate();
    put("null");
}

void JsonWriter::boolean(bool value) {
    separate();
    put(value ? "true" : "false");
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    char* o = room(24);
    commit(std::to_chars(o, o + 24, value).ptr);
}

void JsonWriter::unsignedInteger(std::uint64_t value) {
    separate();
    char* o = room(24);
    commit(std::to_chars(o, o + 24, value).ptr);
}

void JsonWriter::number(double value) {
    if (!std::isfinite(value)) throw JsonWriteError({}, "isn’t a finite number");
    separate();
    char* o = room(40);
    commit(o + formatDoubleInto(o, value));
}

void JsonWriter::quoted(std::string_view text) {
    put('"');
    // Long texts go in pieces, so the room asked for stays in proportion.
    constexpr std::size_t piece = 1 << 16;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = std::min(piece, text.size() - i);
        // A piece never ends inside a character.
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80 &&
               length > piece - 4)
            --length;
        commit(writeStringBody(room(length * longestEscape), text.substr(i, length)));
        i += length;
    }
    put('"');
}

void JsonWriter::string(std::string_view text) {
    separate();
    quoted(text);
}

void JsonWriter::beginArray() { open('['); }

void JsonWriter::encoded(std::string_view json) {
    separate();
    put(json);
}

void JsonWriter::encodedShared(std::string_view json, std::shared_ptr<const void> owner) {
    if (!lending_) return encoded(json);
    separate();
    lent_.push_back({used_, json, std::move(owner)});
}

void JsonWriter::endArray() {
    put(']');
    --depth_;
    first_ = false;
}

void JsonWriter::beginObject() { open('{'); }

void JsonWriter::key(std::string_view name) {
    separate();
    quoted(name);
    put(':');
    afterKey_ = true;
}

void JsonWriter::endObject() {
    put('}');
    --depth_;
    first_ = false;
}

void toJson(JsonWriter& out, bool value) { out.boolean(value); }
void toJson(JsonWriter& out, int value) { out.integer(value); }
void toJson(JsonWriter& out, std::int64_t value) { out.integer(value); }
void toJson(JsonWriter& out, double value) { out.number(value); }
void toJson(JsonWriter& out, const std::string& value) { out.string(value); }
void toJson(JsonWriter& out, const char* value) { out.string(value); }
void toJson(JsonWriter& out, const Date& value) { out.number(value.secondsSinceReferenceDate); }
void toJson(JsonWriter& out, const Bytes& value) { out.string(base64Encode(value.value)); }

void toJson(JsonWriter& out, const Uuid& value) {
    static const char digits[] = "0123456789ABCDEF";
    char text[36];
    std::size_t o = 0;
    const auto& bytes = value.bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text[o++] = '-';
        text[o++] = digits[bytes[i] >> 4];
        text[o++] = digits[bytes[i] & 0x0F];
    }
    out.string(std::string_view(text, sizeof text));
}

void toJson(JsonWriter& out, const JsonValue& value) {
    if (value.isNull()) {
        out.null();
    } else if (value.isBool()) {
        out.boolean(value.asBool());
    } else if (value.isUnsigned()) {
        out.unsignedInteger(value.asUnsigned());
    } else if (value.isInteger()) {
        out.integer(value.asInteger());
    } else if (value.isNumber()) {
        out.number(value.asDouble());
    } else if (value.isString()) {
        out.string(value.asString());
    } else if (value.isArray()) {
        toJson(out, value.asArray());
    } else {
        out.beginObject();
        for (const auto& [key, member] : value.asObject()) putMember(out, key, member);
        out.endObject();
    }
}

std::string writeJson(const JsonValue& value) { return encodeDocument(value); }

// ---- reading ----
//
// A document is read in two steps. The first checks the whole text once (grammar, strings,
// numbers, nesting) without building anything, and notes where each array and object ends;
// a text that fails gets the error before any member is read, as a whole-document parse
// would give it. Records then read their members straight from the text, skipping whatever
// they don't ask for: nested arrays and objects in one step, thanks to the notes. Besides the
// notes (a few bytes per array and object), nothing is built: no tree of values, no copy of
// the text.

namespace {

// One array or object, by its number in the document's order of opening brackets.
struct Container {
    std::uint32_t end = 0;   // offset after the closing bracket
    std::uint32_t next = 0;  // number of the first container after this one's contents
    std::uint32_t elements = 0;  // of an array
    // An object whose keys may repeat (or weren't all compared): a member is then looked up
    // by reading all of them, the last of a name winning.
    bool repeatedKeys = false;
};

bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The characters of number text, and those of them that make a number no whole one.
enum : std::uint8_t { numberCharacter = 1, notWhole = 2 };
constexpr auto numberCharacters = [] {
    std::array<std::uint8_t, 256> table{};
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = numberCharacter;
    for (char c : {'-', '+'}) table[static_cast<unsigned char>(c)] = numberCharacter;
    for (char c : {'.', 'e', 'E'}) table[static_cast<unsigned char>(c)] = numberCharacter | notWhole;
    return table;
}();
std::uint8_t numberClass(char c) { return numberCharacters[static_cast<unsigned char>(c)]; }

// A bit standing for a name among a few names; names may share one.
std::uint64_t nameBit(std::string_view name) {
    std::size_t mix = name.size() * 31;
    if (!name.empty())
        mix += static_cast<unsigned char>(name.front()) * 7u + static_cast<unsigned char>(name.back());
    return std::uint64_t{1} << (mix % 64);
}

// Whether any byte of an 8-byte word ends a plain run of string text: '"', '\', a control
// character or a byte outside ASCII.
bool endsPlainRun(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    auto zeroByte = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return (zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\')) |
            ((word - ones * 0x20) & ~word & highs) | (word & highs)) != 0;
}

// The first byte at or after `p` that ends a plain run (or `end`).
const char* plainRunEnd(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes below 0x20 or from 0x80 up compare below a space as signed numbers.
        __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                         _mm_cmplt_epi8(bytes, space));
        int mask = _mm_movemask_epi8(special);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (endsPlainRun(word)) break;
        p += 8;
    }
    while (p < end) {
        auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++p;
    }
    return p;
}

std::optional<std::uint32_t> hex4(const char* p, const char* end) {
    if (end - p < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hexDigitValue(p[i]);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Writes a code point as UTF-8; an escape ("\\u00e9", six characters, twelve for a pair) is
// always longer than what it stands for.
char* writeUtf8(char* o, std::uint32_t code) {
    if (code < 0x80) {
        *o++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *o++ = static_cast<char>(0xC0 | code >> 6);
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *o++ = static_cast<char>(0xE0 | code >> 12);
        *o++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | code >> 18);
        *o++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *o++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *o++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return o;
}

// A double from number text the check has passed; none when it is beyond a double's range.
// Magnitudes too small for a double read as zero, as strtod gives them.
std::optional<double> readDouble(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc::result_out_of_range) return value;
    // Out of range: too small when the first significant digit, moved by the exponent, lies
    // below the units.
    bool negative = text.front() == '-';
    std::string_view mantissa = text.substr(negative ? 1 : 0);
    std::string_view exponentText;
    if (auto e = mantissa.find_first_of("eE"); e != std::string_view::npos) {
        exponentText = mantissa.substr(e + 1);
        mantissa = mantissa.substr(0, e);
    }
    auto point = mantissa.find('.');
    long integerDigits = static_cast<long>(point == std::string_view::npos ? mantissa.size() : point);
    long power = 0;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0') continue;
        power = i < static_cast<std::size_t>(integerDigits) ? integerDigits - 1 - static_cast<long>(i)
                                                            : integerDigits - static_cast<long>(i);
        break;
    }
    long exponent = 0;
    if (!exponentText.empty()) {
        bool negativeExponent = exponentText.front() == '-';
        if (exponentText.front() == '-' || exponentText.front() == '+') exponentText.remove_prefix(1);
        // A long exponent settles the question by its length alone.
        if (exponentText.size() > 6) {
            exponent = 1'000'000;
        } else {
            std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (power + exponent < 0) return negative ? -0.0 : 0.0;
    return std::nullopt;
}

// What the reader accepts besides plain JSON, as the files' first reader did: a leading
// byte-order mark, and a NUL byte ending the text (a file padded with zeros after a crash).
std::string_view readableText(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // An empty view may have no data at all, which memchr must never be given.
    if (text.empty()) return text;
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    return text;
}

// Whether a backslash and `letter` are an escape of one character: a table, since the
// writer's addresses hold one for every slash.
constexpr auto shortEscapes = [] {
    std::array<bool, 256> escapes{};
    for (unsigned char letter : {'"', '\\', '/', 'b', 'f', 'n', 'r', 't'}) escapes[letter] = true;
    return escapes;
}();
bool isShortEscape(char letter) { return shortEscapes[static_cast<unsigned char>(letter)]; }

// What a one-character escape stands for; '"', '\\' and '/' stand for themselves.
char unescaped(char letter) {
    switch (letter) {
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            return letter;
    }
}

// The first backslash from `p` on, or none: escaped texts are mostly addresses, whose runs
// between "\\/" are too short to pay for a call to memchr each.
const char* nextBackslash(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)));
        if (mask) return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == '\\') return p;
    return nullptr;
}

// The first quote from `p` on, inside a checked string that opened at `open`, that an odd run
// of backslashes doesn't escape: strings with many escapes ("https:\/\/") are crossed
// quote by quote.
const char* unescapedQuote(const char* open, const char* p, const char* end) {
    for (;; ++p) {
        p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        const char* q = p;
        while (q[-1] == '\\' && q - 1 > open) --q;
        if ((p - q) % 2 == 0) return p;
    }
}

// The closing quote of a checked string, from its opening one; tells whether it holds escapes.
const char* stringEnd(const char* open, const char* end, bool* escaped = nullptr) {
    const char* p = open + 1;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        auto backslashes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, backslash)));
        if (backslashes && (!quotes || __builtin_ctz(backslashes) < __builtin_ctz(quotes))) {
            if (escaped) *escaped = true;
            return unescapedQuote(open, p, end);
        }
        if (quotes) return p + __builtin_ctz(quotes);
        p += 16;
    }
#endif
    for (;; ++p) {
        if (*p == '"') return p;
        if (*p == '\\') {
            if (escaped) *escaped = true;
            return unescapedQuote(open, p, end);
        }
    }
}

// Where a text first opens more arrays and objects than the limit allows: the path of the
// value that would nest one level too deep. None when it never does.
std::optional<std::string> pathBeyondDepthLimit(std::string_view text) {
    struct Level {
        bool object;
        std::size_t index;
        std::string key;
    };
    std::vector<Level> levels;
    bool expectKey = false;
    const char* end = text.data() + text.size();
    for (const char* p = text.data(); p < end; ++p) {
        switch (*p) {
            case '"': {
                const char* start = p;
                ++p;
                while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
                if (p >= end) return std::nullopt;
                if (expectKey)
                    levels.back().key =
                        parseJson(std::string_view(start, static_cast<std::size_t>(p - start + 1)))
                            .asString();
                expectKey = false;
                break;
            }
            case '[':
            case '{':
                if (levels.size() == jsonDepthLimit) {
                    std::string path;
                    for (const auto& level : levels) {
                        if (!level.object) {
                            path += jsonIndexComponent(level.index);
                        } else {
                            if (!path.empty()) path.push_back('.');
                            path += level.key;
                        }
                    }
                    return path;
                }
                levels.push_back({*p == '{', 0, {}});
                expectKey = *p == '{';
                break;
            case ']':
            case '}':
                if (!levels.empty()) levels.pop_back();
                expectKey = false;
                break;
            case ',':
                if (levels.empty()) break;
                if (levels.back().object)
                    expectKey = true;
                else
                    ++levels.back().index;
                break;
        }
    }
    return std::nullopt;
}

// Checks a text once and notes its arrays and objects.
class Validator {
public:
    Validator(std::string_view text, std::vector<Container>& containers)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), containers_(containers) {
        levels_.reserve(jsonDepthLimit);
    }

    void run() {
        skipWhitespace();
        for (;;) {
            value();
            for (;;) {
                skipWhitespace();
                if (levels_.empty()) {
                    if (p_ != end_) fail();
                    return;
                }
                Level& level = levels_.back();
                if (p_ == end_) fail();
                if (*p_ == ',') {
                    ++level.elements;
                    ++p_;
                    skipWhitespace();
                    if (level.object) key();
                    break;
                }
                if (*p_ != (level.object ? '}' : ']')) fail();
                ++p_;
                close();
            }
        }
    }

private:
    struct Level {
        std::uint32_t container;
        bool object;
        std::size_t firstKey;
        std::uint32_t elements = 1;  // those begun so far, once it holds any
        std::uint64_t names = 0;     // the bits of the keys noted
    };
    // Keys compared for repeats, per open object; an object with more is read the slow way.
    static constexpr std::size_t comparedKeys = 16;

    [[noreturn]] void fail() { failUnreadable(); }

    void skipWhitespace() {
        while (p_ < end_ && isWhitespace(*p_)) ++p_;
    }

    // A value, or the opening of an array or object (whose contents the caller's loop reads).
    void value() {
        for (;;) {
            if (p_ == end_) fail();
            char c = *p_;
            if (c == '{' || c == '[') {
                open(c == '{');
                skipWhitespace();
                if (p_ < end_ && *p_ == (c == '{' ? '}' : ']')) {
                    ++p_;
                    levels_.back().elements = 0;
                    close();
                    return;
                }
                if (c == '[') continue;
                key();
                continue;
            }
            if (c == '"') {
                string();
            } else if (c == 't') {
                literal("true");
            } else if (c == 'f') {
                literal("false");
            } else if (c == 'n') {
                literal("null");
            } else {
                number();
            }
            return;
        }
    }

    // A member's name and its colon.
    void key() {
        if (p_ == end_ || *p_ != '"') fail();
        const char* start = p_ + 1;
        bool escaped = string();
        noteKey(std::string_view(start, static_cast<std::size_t>(p_ - 1 - start)), escaped);
        skipWhitespace();
        if (p_ == end_ || *p_ != ':') fail();
        ++p_;
        skipWhitespace();
    }

    void open(bool object) {
        if (levels_.size() == jsonDepthLimit)
            failWrongFormAt(
                pathBeyondDepthLimit(std::string_view(begin_, static_cast<std::size_t>(end_ - begin_)))
                    .value_or(""));
        levels_.push_back({static_cast<std::uint32_t>(containers_.size()), object, keys_.size(), 1, 0});
        containers_.emplace_back();
        ++p_;
    }

    void close() {
        const Level& level = levels_.back();
        auto& container = containers_[level.container];
        container.end = static_cast<std::uint32_t>(p_ - begin_);
        container.next = static_cast<std::uint32_t>(containers_.size());
        container.elements = level.elements;
        if (level.object) keys_.resize(level.firstKey);
        levels_.pop_back();
    }

    void noteKey(std::string_view raw, bool escaped) {
        Level& level = levels_.back();
        auto& container = containers_[level.container];
        if (container.repeatedKeys) return;
        std::size_t count = keys_.size() - level.firstKey;
        if (escaped || count == comparedKeys) {
            container.repeatedKeys = true;
            return;
        }
        // Only a key whose bit an earlier one set can repeat it.
        const std::uint64_t bit = nameBit(raw);
        const bool maybeRepeated = level.names & bit;
        level.names |= bit;
        for (std::size_t i = level.firstKey; maybeRepeated && i < keys_.size(); ++i) {
            if (keys_[i] == raw) {
                container.repeatedKeys = true;
                return;
            }
        }
        keys_.push_back(raw);
    }

    void literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            fail();
        p_ += word.size();
    }

    void digits() {
        if (p_ == end_ || !isAsciiDigit(*p_)) fail();
        while (p_ < end_ && isAsciiDigit(*p_)) ++p_;
    }

    void number() {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_) fail();
        if (*p_ == '0') {
            ++p_;
        } else {
            digits();
        }
        bool checkRange = p_ - start > 300;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            digits();
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            digits();
            checkRange = true;
        }
        // A magnitude beyond a double's range is no number.
        if (checkRange && !readDouble(std::string_view(start, static_cast<std::size_t>(p_ - start)))) fail();
    }

    // A string from its opening quote; leaves `p_` after the closing one. Returns whether it
    // holds escapes.
    bool string() {
        ++p_;
        bool escaped = false;
        for (;;) {
            p_ = plainRunEnd(p_, end_);
            if (p_ == end_) fail();
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return escaped;
            }
            if (c == '\\') {
                escaped = true;
                escape();
            } else if (c >= 0x80) {
                std::size_t length =
                    utf8SequenceLength(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
                if (length == 0) fail();
                p_ += length;
            } else {
                fail();  // a control character
            }
        }
    }

    void escape() {
        ++p_;
        if (p_ == end_) fail();
        if (isShortEscape(*p_)) {
            ++p_;
            return;
        }
        switch (*p_) {
            case 'u': {
                auto code = hex4(p_ + 1, end_);
                if (!code) fail();
                p_ += 5;
                if (*code >= 0xDC00 && *code <= 0xDFFF) fail();
                if (*code >= 0xD800 && *code <= 0xDBFF) {
                    // A high surrogate must be followed by a low one.
                    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') fail();
                    auto low = hex4(p_ + 2, end_);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) fail();
                    p_ += 6;
                }
                return;
            }
            default:
                fail();
        }
    }

    const char* const begin_;
    const char* p_;
    const char* const end_;
    std::vector<Container>& containers_;
    std::vector<Level> levels_;
    std::vector<std::string_view> keys_;
};

}  // namespace

struct JsonDocumentData {
    std::string_view text;
    std::vector<Container> containers;
    // Strings with escapes that were asked for as text, unescaped once and kept in place.
    mutable std::deque<std::string> unescaped;
};

// The reading of values in a checked text: all positions are known to be well formed.
struct JsonReading {
    using Place = JsonIn::Place;

    static const char* at(const JsonDocumentData& d, std::uint32_t offset) { return d.text.data() + offset; }
    static const char* end(const JsonDocumentData& d) { return d.text.data() + d.text.size(); }
    static std::uint32_t offsetOf(const JsonDocumentData& d, const char* p) {
        return static_cast<std::uint32_t>(p - d.text.data());
    }

    static const char* skipWhitespace(const char* p, const char* end) {
        while (p < end && isWhitespace(*p)) ++p;
        return p;
    }

    // Just after the value at `place`; moves `place.container` past the containers in it.
    static const char* valueEnd(const JsonDocumentData& d, Place& place, bool* escaped = nullptr) {
        const char* p = at(d, place.offset);
        const char* e = end(d);
        switch (*p) {
            case '"':
                return stringEnd(p, e, escaped) + 1;
            case '{':
            case '[': {
                const auto& container = d.containers[place.container];
                place.container = container.next;
                return at(d, container.end);
            }
            case 't':
            case 'n':
                return p + 4;
            case 'f':
                return p + 5;
            default:
                while (p < e && numberClass(*p)) ++p;
                return p;
        }
    }

    // The place after a value's end, its whitespace and a following comma.
    static Place following(const JsonDocumentData& d, Place place, const char* valueEnd) {
        const char* e = end(d);
        const char* p = skipWhitespace(valueEnd, e);
        if (p < e && *p == ',') p = skipWhitespace(p + 1, e);
        place.offset = offsetOf(d, p);
        return place;
    }

    static Place after(const JsonDocumentData& d, Place place) {
        const char* e = valueEnd(d, place);
        return following(d, place, e);
    }

    // The first place inside an array or object (its first element or key, or its closing
    // bracket).
    static Place inside(const JsonDocumentData& d, Place container) {
        return {offsetOf(d, skipWhitespace(at(d, container.offset) + 1, end(d))), container.container + 1};
    }

    struct Member {
        std::string_view rawKey;  // between the quotes, escapes as written
        bool escaped = false;
        Place value;
    };

    // The member at `place` (the opening quote of its key).
    static Member member(const JsonDocumentData& d, Place place) {
        const char* quote = at(d, place.offset);
        const char* e = end(d);
        Member m;
        const char* close = stringEnd(quote, e, &m.escaped);
        m.rawKey = std::string_view(quote + 1, static_cast<std::size_t>(close - quote - 1));
        const char* p = skipWhitespace(close + 1, e);  // the colon
        m.value = {offsetOf(d, skipWhitespace(p + 1, e)), place.container};
        return m;
    }

    // The text of a checked string between its quotes, escapes resolved. The result is never
    // longer than the raw text, so it is written in place and cut to length.
    static std::string unescape(std::string_view raw) {
        std::string out(raw.size(), '\0');
        char* o = out.data();
        const char* p = raw.data();
        const char* end = p + raw.size();
        while (p < end) {
            const char* backslash = nextBackslash(p, end);
            const char* runEnd = backslash ? backslash : end;
            std::memcpy(o, p, static_cast<std::size_t>(runEnd - p));
            o += runEnd - p;
            if (!backslash) break;
            p = backslash + 1;
            switch (*p++) {
                case 'u': {
                    std::uint32_t code = *hex4(p, end);
                    p += 4;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        std::uint32_t low = *hex4(p + 2, end);
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        p += 6;
                    }
                    o = writeUtf8(o, code);
                    break;
                }
                default:
                    *o++ = unescaped(p[-1]);
            }
        }
        out.resize(static_cast<std::size_t>(o - out.data()));
        return out;
    }

    // The keys of an object met so far, to find one given again: searched while few, indexed
    // when many. The texts must stay in place while this is used.
    class Keys {
    public:
        // Where the key was met before, or none (and it is noted as the next one).
        std::optional<std::size_t> earlier(std::string_view key) {
            if (keys_.size() <= searched) {
                for (std::size_t i = 0; i < keys_.size(); ++i)
                    if (keys_[i] == key) return i;
            } else {
                if (index_.empty())
                    for (std::size_t i = 0; i < keys_.size(); ++i) index_.emplace(keys_[i], i);
                if (auto it = index_.find(key); it != index_.end()) return it->second;
                index_.emplace(key, keys_.size());
            }
            keys_.push_back(key);
            return std::nullopt;
        }

    private:
        static constexpr std::size_t searched = 16;
        std::vector<std::string_view> keys_;
        std::unordered_map<std::string_view, std::size_t> index_;
    };

    // Whether the member at `place` is named `key` as written, without escapes; fills `m` when
    // it is. Members are mostly asked for by the name they are written with, which is then
    // found without looking for the key's end first.
    static bool plainKeyAt(const JsonDocumentData& d, Place place, std::string_view key, Member& m) {
        const char* quote = at(d, place.offset);
        const char* e = end(d);
        const std::size_t size = key.size();
        if (static_cast<std::size_t>(e - quote) < size + 2 || quote[size + 1] != '"' ||
            std::memcmp(quote + 1, key.data(), size) != 0)
            return false;
        // A backslash in the name could make that quote an escaped one.
        for (char c : key)
            if (c == '\\') return false;
        m.rawKey = std::string_view(quote + 1, size);
        m.escaped = false;
        const char* colon = skipWhitespace(quote + size + 2, e);
        m.value = {offsetOf(d, skipWhitespace(colon + 1, e)), place.container};
        return true;
    }

    static bool keyEquals(const Member& m, std::string_view key) {
        return m.escaped ? unescape(m.rawKey) == key : m.rawKey == key;
    }

    // The text of a key, unescaped and kept in the document when it had escapes.
    static std::string_view keyText(const JsonDocumentData& d, const Member& m) {
        if (!m.escaped) return m.rawKey;
        return d.unescaped.emplace_back(unescape(m.rawKey));
    }

    // The raw text of a string value, between its quotes.
    static std::string_view rawString(const JsonDocumentData& d, Place place) {
        const char* quote = at(d, place.offset);
        const char* close = stringEnd(quote, end(d));
        return std::string_view(quote + 1, static_cast<std::size_t>(close - quote - 1));
    }

    static std::string_view rawString(const JsonIn& in) {
        if (!in.end_) return rawString(*in.document_, in.place_);
        return std::string_view(at(*in.document_, in.place_.offset) + 1, in.end_ - in.place_.offset - 2);
    }

    // A checked number's text, ending at `known` when its lookup found where (else null);
    // `whole` tells whether it has neither fraction nor exponent.
    static std::string_view numberText(const JsonDocumentData& d, Place place, const char* known, bool& whole) {
        const char* p = at(d, place.offset);
        const char* e = known ? known : end(d);
        const char* q = p;
        std::uint8_t seen = 0;
        for (std::uint8_t kind; q < e && (kind = numberClass(*q)) != 0; ++q) seen |= kind;
        whole = !(seen & notWhole);
        return std::string_view(p, static_cast<std::size_t>(q - p));
    }

    static char first(const JsonIn& in) { return *at(*in.document_, in.place_.offset); }
    // Whether a string's raw text holds no escapes, known from its lookup when it was found.
    static bool isPlain(const JsonIn& in, std::string_view raw) {
        return in.plain_ || raw.find('\\') == std::string_view::npos;
    }
    static bool isNumber(char c) { return c == '-' || isAsciiDigit(c); }

    static JsonIn make(const JsonIn& parent, Place place, std::string_view key) {
        JsonIn in;
        in.document_ = parent.document_;
        in.place_ = place;
        in.parent_ = &parent;
        in.key_ = key;
        return in;
    }

    static JsonIn makeElement(const JsonIn& parent, Place place, std::size_t index) {
        JsonIn in = make(parent, place, {});
        in.index_ = index;
        in.isElement_ = true;
        return in;
    }

    // Looks a member up: where the last lookup ended first, so members asked for in their
    // written order are found at once; round the whole object otherwise. In an object whose
    // keys may repeat, every member is read and the last of the name wins.
    struct Found {
        Place value;
        std::uint32_t end;
        bool escaped;  // a string value holding escapes
    };

    static std::optional<Found> find(const JsonIn& in, std::string_view key) {
        if (first(in) != '{') in.failWrongForm();
        const JsonDocumentData& d = *in.document_;
        const bool repeated = d.containers[in.place_.container].repeatedKeys;
        const Place start = inside(d, in.place_);
        Place place = !repeated && in.nextMember_ ? *in.nextMember_ : start;
        const std::uint32_t stop = place.offset;
        bool wrapped = place.offset == start.offset;
        // While every lookup found its member where the one before ended, the members passed
        // are those the names asked for: a name none of them had is missing once the object
        // ends there, which spares an optional member that is absent the walk round the
        // whole object.
        const std::uint64_t bit = nameBit(key);
        const bool inOrder = !repeated && in.inOrder_;
        bool firstCandidate = true;
        std::optional<Found> found;
        for (;;) {
            if (*at(d, place.offset) == '}') {
                if (wrapped) break;
                if (firstCandidate && inOrder && !(in.askedNames_ & bit)) break;
                place = start;
                wrapped = true;
                firstCandidate = false;
                if (place.offset == stop) break;
                continue;
            }
            Member m;
            const bool matched = plainKeyAt(d, place, key, m) || (m = member(d, place), keyEquals(m, key));
            Place next = m.value;
            bool escaped = false;
            const char* valueEnd = JsonReading::valueEnd(d, next, &escaped);
            next = following(d, next, valueEnd);
            if (matched) {
                found = Found{m.value, offsetOf(d, valueEnd), escaped};
                if (!repeated) {
                    if (firstCandidate)
                        in.askedNames_ |= bit;
                    else
                        in.inOrder_ = false;
                    in.nextMember_ = next;
                    break;
                }
            }
            firstCandidate = false;
            place = next;
            if (wrapped && place.offset == stop) break;
        }
        return found;
    }

    static JsonValue value(const JsonDocumentData& d, Place place) {
        const char* p = at(d, place.offset);
        switch (*p) {
            case 'n':
                return JsonValue();
            case 't':
                return JsonValue(true);
            case 'f':
                return JsonValue(false);
            case '"': {
                auto raw = rawString(d, place);
                return raw.find('\\') == std::string_view::npos ? JsonValue(raw) : JsonValue(unescape(raw));
            }
            case '[': {
                JsonValue::Array elements;
                for (Place element = inside(d, place); *at(d, element.offset) != ']';
                     element = after(d, element))
                    elements.push_back(value(d, element));
                return JsonValue::array(std::move(elements));
            }
            case '{': {
                JsonValue::Object members;
                Keys keys;
                for (Place at = inside(d, place); *JsonReading::at(d, at.offset) != '}';) {
                    Member m = member(d, at);
                    std::string_view key = keyText(d, m);
                    if (auto earlier = keys.earlier(key))
                        members[*earlier].second = value(d, m.value);
                    else
                        members.emplace_back(std::string(key), value(d, m.value));
                    at = after(d, m.value);
                }
                return JsonValue::object(std::move(members));
            }
            default: {
                bool whole = true;
                auto text = numberText(d, place, nullptr, whole);
                if (whole) {
                    std::int64_t integer = 0;
                    if (std::from_chars(text.data(), text.data() + text.size(), integer).ec == std::errc())
                        return JsonValue(integer);
                    std::uint64_t natural = 0;
                    if (text.front() != '-' &&
                        std::from_chars(text.data(), text.data() + text.size(), natural).ec == std::errc())
                        return JsonValue(natural);
                }
                return JsonValue(readDouble(text).value_or(0));
            }
        }
    }

    enum class NumberForm { integer, natural, fraction };
    struct Number {
        NumberForm form = NumberForm::fraction;
        std::int64_t integer = 0;
        std::uint64_t natural = 0;
        double fraction = 0;
    };

    // A number as the first reader kept it: a whole number in 64 bits as an integer (signed
    // when it fits), anything else as a double.
    static std::optional<Number> number(const JsonIn& in) {
        if (!isNumber(first(in))) return std::nullopt;
        bool whole = true;
        auto text = numberText(*in.document_, in.place_, in.end_ ? at(*in.document_, in.end_) : nullptr, whole);
        Number n;
        if (whole) {
            if (std::from_chars(text.data(), text.data() + text.size(), n.integer).ec == std::errc()) {
                n.form = NumberForm::integer;
                return n;
            }
            if (text.front() != '-' &&
                std::from_chars(text.data(), text.data() + text.size(), n.natural).ec == std::errc()) {
                n.form = NumberForm::natural;
                return n;
            }
        }
        n.fraction = readDouble(text).value_or(0);
        return n;
    }
};

JsonDocument::JsonDocument(std::string_view text) : data_(std::make_unique<JsonDocumentData>()) {
    text = readableText(text);
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) failUnreadable();
    data_->text = text;
    Validator(text, data_->containers).run();
}

JsonDocument::~JsonDocument() = default;

JsonIn JsonDocument::root() const {
    JsonIn in;
    in.document_ = data_.get();
    in.place_ = {JsonReading::offsetOf(
                     *data_, JsonReading::skipWhitespace(data_->text.data(), JsonReading::end(*data_))),
                 0};
    return in;
}

JsonIn JsonIn::member(std::string_view key) const {
    auto found = JsonReading::find(*this, key);
    if (!found) JsonReading::make(*this, place_, key).failMissing();
    JsonIn in = JsonReading::make(*this, found->value, key);
    in.end_ = found->end;
    in.plain_ = !found->escaped;
    if (in.isNull()) in.failMissing();
    return in;
}

std::optional<JsonIn> JsonIn::optionalMember(std::string_view key) const {
    auto found = JsonReading::find(*this, key);
    if (!found) return std::nullopt;
    JsonIn in = JsonReading::make(*this, found->value, key);
    in.end_ = found->end;
    in.plain_ = !found->escaped;
    if (in.isNull()) return std::nullopt;
    return in;
}

bool JsonIn::has(std::string_view key) const { return isObject() && optionalMember(key).has_value(); }

std::size_t JsonIn::checkedElementCount() const {
    if (JsonReading::first(*this) != '[') failWrongForm();
    const JsonDocumentData& d = *document_;
    std::size_t count = 0;
    for (Place element = JsonReading::inside(d, place_); *JsonReading::at(d, element.offset) != ']';
         element = JsonReading::after(d, element), ++count) {
        if (*JsonReading::at(d, element.offset) == 'n')
            JsonReading::makeElement(*this, element, count).failMissing();
    }
    return count;
}

std::size_t JsonIn::elementCount(std::size_t limit) const {
    return std::min<std::size_t>(limit, document_->containers[place_.container].elements);
}

bool JsonIn::nextElement(Place& place, std::size_t index, JsonIn& element) const {
    const JsonDocumentData& d = *document_;
    place = index == 0 ? JsonReading::inside(d, place_) : JsonReading::after(d, place);
    if (*JsonReading::at(d, place.offset) == ']') return false;
    element = JsonReading::makeElement(*this, place, index);
    return true;
}

std::vector<JsonIn> JsonIn::elements() const {
    std::vector<JsonIn> out;
    forEachElement([&](const JsonIn& element) { out.push_back(element); });
    return out;
}

std::vector<std::pair<std::string_view, JsonIn>> JsonIn::members() const {
    requireObject();
    const JsonDocumentData& d = *document_;
    std::vector<std::pair<std::string_view, JsonIn>> out;
    JsonReading::Keys keys;
    for (Place at = JsonReading::inside(d, place_); *JsonReading::at(d, at.offset) != '}';) {
        auto m = JsonReading::member(d, at);
        std::string_view key = JsonReading::keyText(d, m);
        if (auto earlier = keys.earlier(key))
            out[*earlier].second = JsonReading::make(*this, m.value, out[*earlier].first);
        else
            out.emplace_back(key, JsonReading::make(*this, m.value, key));
        at = JsonReading::after(d, m.value);
    }
    return out;
}

bool JsonIn::isNull() const { return JsonReading::first(*this) == 'n'; }
bool JsonIn::isObject() const { return JsonReading::first(*this) == '{'; }
bool JsonIn::isArray() const { return JsonReading::first(*this) == '['; }

std::optional<std::string_view> JsonIn::stringValue() const {
    if (JsonReading::first(*this) != '"') return std::nullopt;
    auto raw = JsonReading::rawString(*this);
    if (JsonReading::isPlain(*this, raw)) return raw;
    return document_->unescaped.emplace_back(JsonReading::unescape(raw));
}

JsonValue JsonIn::toValue() const { return JsonReading::value(*document_, place_); }

void JsonIn::requireObject() const {
    if (!isObject()) failWrongForm();
}

void JsonIn::requireArray() const {
    if (!isArray()) failWrongForm();
}

std::string JsonIn::path() const {
    std::vector<const JsonIn*> chain;
    for (const JsonIn* in = this; in->parent_; in = in->parent_) chain.push_back(in);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->isElement_) {
            out += jsonIndexComponent((*it)->index_);
        } else {
            if (!out.empty()) out.push_back('.');
            out.append((*it)->key_);
        }
    }
    return out;
}

void JsonIn::failWrongForm() const { failWrongFormAt(path()); }

void JsonIn::failMissing() const {
    throw JsonError("The data couldn’t be read because " + memberName(path()) + " is missing.");
}

void JsonIn::failCorrupt(std::string_view reason) const {
    throw JsonError("The data couldn’t be read because " + memberName(path()) + " " + std::string(reason) +
                    ".");
}

void fromJson(const JsonIn& in, bool& out) {
    char c = JsonReading::first(in);
    if (c != 't' && c != 'f') in.failWrongForm();
    out = c == 't';
}

void fromJson(const JsonIn& in, std::int64_t& out) {
    auto n = JsonReading::number(in);
    if (!n) in.failWrongForm();
    switch (n->form) {
        case JsonReading::NumberForm::integer:
            out = n->integer;
            return;
        case JsonReading::NumberForm::natural:
            in.failWrongForm();  // beyond the signed range
        case JsonReading::NumberForm::fraction: {
            // A whole number written with a fraction ("3.0") is still that number.
            double d = n->fraction;
            if (!(d >= -0x1.0p63 && d < 0x1.0p63) || std::trunc(d) != d) in.failWrongForm();
            out = static_cast<std::int64_t>(d);
            return;
        }
    }
}

void fromJson(const JsonIn& in, int& out) {
    std::int64_t wide = 0;
    fromJson(in, wide);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) in.failWrongForm();
    out = static_cast<int>(wide);
}

void fromJson(const JsonIn& in, double& out) {
    auto n = JsonReading::number(in);
    if (!n) in.failWrongForm();
    switch (n->form) {
        case JsonReading::NumberForm::integer:
            out = static_cast<double>(n->integer);
            return;
        case JsonReading::NumberForm::natural:
            out = static_cast<double>(n->natural);
            return;
        case JsonReading::NumberForm::fraction:
            out = n->fraction;
            return;
    }
}

void fromJson(const JsonIn& in, std::string& out) {
    if (JsonReading::first(in) != '"') in.failWrongForm();
    auto raw = JsonReading::rawString(in);
    if (JsonReading::isPlain(in, raw))
        out.assign(raw.data(), raw.size());
    else
        out = JsonReading::unescape(raw);
}

void fromJson(const JsonIn& in, Uuid& out) {
    auto text = in.stringValue();
    if (!text) in.failWrongForm();
    auto id = Uuid::fromString(*text);
    if (!id) in.failCorrupt("isn’t a valid UUID");
    out = *id;
}

void fromJson(const JsonIn& in, Date& out) {
    double seconds = 0;
    fromJson(in, seconds);
    out = Date{seconds};
}

void fromJson(const JsonIn& in, Bytes& out) {
    auto text = in.stringValue();
    if (!text) in.failWrongForm();
    auto bytes = base64Decode(*text);
    if (!bytes) in.failCorrupt("isn’t valid Base64");
    out.value = std::move(*bytes);
}

void fromJson(const JsonIn& in, JsonValue& out) { out = in.toValue(); }

// ---- scanning ----

JsonScanner::JsonScanner(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    p_ = text.data();
    end_ = p_ + text.size();
}

bool JsonScanner::string(std::string& out) {
    if (!peek('"')) return false;
    const char* p = p_ + 1;
    const char* run = plainRunEnd(p, end_);
    if (run != end_ && *run == '"') {
        out.assign(p, static_cast<std::size_t>(run - p));
        p_ = run + 1;
        return true;
    }
    if (simpleEscapedString(p, run, out)) return true;
    // The same checks as JsonDocument's, with the escapes resolved on the way.
    scratch_.clear();
    for (;;) {
        run = plainRunEnd(p, end_);
        scratch_.append(p, static_cast<std::size_t>(run - p));
        if (run == end_) return false;
        auto c = static_cast<unsigned char>(*run);
        if (c == '"') break;
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(std::string_view(run, static_cast<std::size_t>(end_ - run)), 0);
            if (length == 0) return false;
            scratch_.append(run, length);
            p = run + length;
            continue;
        }
        if (c != '\\') return false;  // a control character
        p = run + 1;
        if (p == end_) return false;
        if (isShortEscape(*p)) {
            scratch_.push_back(unescaped(*p));
            ++p;
            continue;
        }
        switch (*p) {
            case 'u': {
                auto code = hex4(p + 1, end_);
                if (!code || (*code >= 0xDC00 && *code <= 0xDFFF)) return false;
                p += 4;
                if (*code >= 0xD800 && *code <= 0xDBFF) {
                    // A high surrogate must be followed by a low one.
                    if (end_ - p < 7 || p[1] != '\\' || p[2] != 'u') return false;
                    auto low = hex4(p + 3, end_);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
                    *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    p += 6;
                }
                char utf8[4];
                scratch_.append(utf8, static_cast<std::size_t>(writeUtf8(utf8, *code) - utf8));
                break;
            }
            default:
                return false;
        }
        ++p;
    }
    out.assign(scratch_);
    p_ = run + 1;
    return true;
}

bool JsonScanner::simpleEscapedString(const char* p, const char* run, std::string& out) {
    // Where the escapes are, found before anything is copied.
    constexpr std::size_t most = 16;
    std::array<const char*, most> escapes;
    std::size_t count = 0;
    while (run != end_ && *run == '\\') {
        if (count == most || run + 1 == end_ || !isShortEscape(run[1])) return false;
        escapes[count++] = run;
        run = plainRunEnd(run + 2, end_);
    }
    if (run == end_ || *run != '"') return false;
    out.resize(static_cast<std::size_t>(run - p) - count);
    char* to = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        const auto length = static_cast<std::size_t>(escapes[i] - p);
        std::memcpy(to, p, length);
        to += length;
        *to++ = unescaped(escapes[i][1]);
        p = escapes[i] + 2;
    }
    std::memcpy(to, p, static_cast<std::size_t>(run - p));
    p_ = run + 1;
    return true;
}

const char* JsonScanner::numberEnd(bool& whole) const {
    const char* p = p_;
    whole = true;
    auto digits = [&] {
        if (p == end_ || !isAsciiDigit(*p)) return false;
        while (p != end_ && isAsciiDigit(*p)) ++p;
        return true;
    };
    if (p != end_ && *p == '-') ++p;
    if (p == end_) return nullptr;
    if (*p == '0') {
        ++p;
    } else if (!digits()) {
        return nullptr;
    }
    if (p != end_ && *p == '.') {
        ++p;
        whole = false;
        if (!digits()) return nullptr;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
        ++p;
        whole = false;
        if (p != end_ && (*p == '+' || *p == '-')) ++p;
        if (!digits()) return nullptr;
    }
    return p;
}

namespace {

// The powers of ten a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool JsonScanner::number(double& out) {
    // A decimal without an exponent whose digits, read as one whole number, stay below 2^53 (as
    // a date's do): that number and the power of ten of its fraction are both exact doubles, so
    // one division rounds once, to what the full reading gives. Anything else is read in full.
    {
        const char* p = p_;
        const bool negative = p != end_ && *p == '-';
        if (negative) ++p;
        const char* first = p;
        std::uint64_t digits = 0;
        while (p != end_ && isAsciiDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        const auto integerDigits = p - first;
        if (integerDigits > 0 && (integerDigits == 1 || *first != '0') && p != end_ && *p == '.') {
            const char* fraction = ++p;
            while (p != end_ && isAsciiDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
            const auto fractionDigits = p - fraction;
            // At most 19 digits in all, so that the whole number did not wrap.
            if (fractionDigits > 0 && fractionDigits <= 22 && integerDigits + fractionDigits <= 19 &&
                digits <= (std::uint64_t{1} << 53) && (p == end_ || (*p != 'e' && *p != 'E'))) {
                const double value = static_cast<double>(digits) / exactPowersOfTen[fractionDigits];
                out = negative ? -value : value;
                p_ = p;
                return true;
            }
        }
    }
    bool whole = false;
    const char* e = numberEnd(whole);
    if (!e) return false;
    std::string_view text(p_, static_cast<std::size_t>(e - p_));
    std::int64_t integer = 0;
    std::uint64_t natural = 0;
    // Read as JsonDocument's numbers are: a whole number in 64 bits through its integer.
    if (whole && std::from_chars(text.data(), e, integer).ec == std::errc()) {
        out = static_cast<double>(integer);
    } else if (whole && text.front() != '-' && std::from_chars(text.data(), e, natural).ec == std::errc()) {
        out = static_cast<double>(natural);
    } else if (auto value = readDouble(text)) {
        out = *value;
    } else {
        return false;
    }
    p_ = e;
    return true;
}

bool JsonScanner::integer(std::int64_t& out) {
    // Up to 18 digits never overflow: read as they are scanned, as a visit's count is.
    {
        const char* p = p_;
        const bool negative = p != end_ && *p == '-';
        if (negative) ++p;
        const char* first = p;
        std::int64_t value = 0;
        while (p != end_ && isAsciiDigit(*p) && p - first < 18) value = value * 10 + (*p++ - '0');
        const auto digits = p - first;
        if (digits > 0 && (digits == 1 || *first != '0') &&
            (p == end_ || (!isAsciiDigit(*p) && *p != '.' && *p != 'e' && *p != 'E'))) {
            out = negative ? -value : value;
            p_ = p;
            return true;
        }
    }
    bool whole = false;
    const char* e = numberEnd(whole);
    if (!e || !whole) return false;
    if (std::from_chars(p_, e, out).ec != std::errc()) return false;
    p_ = e;
    return true;
}

bool JsonScanner::uuid(Uuid& out) {
    constexpr std::size_t length = 36;
    if (static_cast<std::size_t>(end_ - p_) < length + 2 || p_[0] != '"' || p_[length + 1] != '"') return false;
    auto id = Uuid::fromString(std::string_view(p_ + 1, length));
    if (!id) return false;
    out = *id;
    p_ += length + 2;
    return true;
}

bool JsonScanner::repeatedUuid(Uuid& out) {
    constexpr std::size_t length = 36;
    if (repeated_ && static_cast<std::size_t>(end_ - p_) >= length + 2 &&
        std::memcmp(p_, repeated_, length + 2) == 0) {
        out = repeatedValue_;
        p_ += length + 2;
        return true;
    }
    const char* at = p_;
    if (!uuid(out)) return false;
    repeated_ = at;
    repeatedValue_ = out;
    return true;
}

JsonValue parseJson(std::string_view text) {
    JsonDocument document(text);
    return document.root().toValue();
}

}  // namespace mirl
