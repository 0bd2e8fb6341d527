#pragma once

// The JSON conventions of every file mirl keeps: keys equal field names, compact output,
// absent optionals left out, UUIDs as upper-case text, dates as seconds since 2001, binary
// data as padded Base64. Records declare their coding beside themselves (with JsonFwd.h) and
// write it in their .cpp file with the helpers here, which are the only place that knows
// these forms. Writing streams straight into the text; reading checks the text once and then
// takes each member straight from it. Neither builds a tree of values, and no JSON library
// is involved.

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/EnumText.h"
#include "core/base/JsonFwd.h"
#include "core/base/JsonValue.h"
#include "core/base/Uuid.h"

namespace mirl {

// ---- writing ----

// Appends compact JSON text. Callers pair begin and end and put a key before each member's
// value; the writer adds the commas and refuses nesting beyond jsonDepthLimit.
// A document in pieces: the writer's own text, and texts that others hold (a long history's
// JSON, kept from one save to the next) placed into it, so a large document reaches its file
// without being copied into one string.
struct JsonPieces {
    struct Lent {
        // Where in `own` the text goes.
        std::size_t at = 0;
        std::string_view text;
        // Keeps the text alive.
        std::shared_ptr<const void> owner;
    };
    std::string own;
    // In the order of `at`.
    std::vector<Lent> lent;

    // The pieces, in order.
    std::vector<std::string_view> parts() const;
    std::size_t size() const;
    std::string joined() const;
};

class JsonWriter {
public:
    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    // Throws JsonWriteError when the number is not finite.
    void number(double value);
    void string(std::string_view text);
    void beginArray();
    void endArray();
    void beginObject();
    void key(std::string_view name);
    void endObject();
    // A value another writer made: `json` is one complete JSON value.
    void encoded(std::string_view json);
    // The same for text that `owner` keeps: a writer that lends (lendShared) holds the text by
    // reference, not by copy; any other copies it.
    void encodedShared(std::string_view json, std::shared_ptr<const void> owner);
    void lendShared() { lending_ = true; }
    // The document: the writer's own text with the lent texts placed into it.
    JsonPieces takePieces();

    std::string_view text() const { return std::string_view(out_.data(), used_); }
    std::string take();

private:
    void separate();
    void open(char bracket);
    void quoted(std::string_view text);
    // Room for `size` more characters, written through the pointer and kept with commit().
    char* room(std::size_t size);
    void commit(char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view text);

    // Grown ahead of the text, which is the first `used_` characters.
    std::string out_;
    std::size_t used_ = 0;
    std::size_t depth_ = 0;
    bool first_ = true;
    bool afterKey_ = false;
    bool lending_ = false;
    std::vector<JsonPieces::Lent> lent_;
};

void toJson(JsonWriter& out, bool value);
void toJson(JsonWriter& out, int value);
void toJson(JsonWriter& out, std::int64_t value);
void toJson(JsonWriter& out, double value);  // throws JsonWriteError when not finite
void toJson(JsonWriter& out, const std::string& value);
void toJson(JsonWriter& out, const char* value);
void toJson(JsonWriter& out, const Uuid& value);
void toJson(JsonWriter& out, const Date& value);
void toJson(JsonWriter& out, const Bytes& value);
void toJson(JsonWriter& out, const JsonValue& value);

// Writes a member; a failure names it.
template <class T>
void putMember(JsonWriter& out, std::string_view key, const T& value) {
    out.key(key);
    try {
        toJson(out, value);
    } catch (const JsonWriteError& e) {
        throw e.prefixed(key);
    }
}

// Leaves the member out when there is no value.
template <class T>
void putOptional(JsonWriter& out, std::string_view key, const std::optional<T>& value) {
    if (value) putMember(out, key, *value);
}

std::string jsonIndexComponent(std::size_t index);  // "[3]"

template <class T>
void toJson(JsonWriter& out, const std::vector<T>& values) {
    out.beginArray();
    for (std::size_t i = 0; i < values.size(); ++i) {
        try {
            toJson(out, values[i]);
        } catch (const JsonWriteError& e) {
            throw e.prefixed(jsonIndexComponent(i));
        }
    }
    out.endArray();
}

// An array member of the values `keep` accepts, the others left out; an error counts the
// index among the written ones.
template <class T, class Keep>
void putArrayWhere(JsonWriter& out, const std::vector<T>& values, Keep keep) {
    out.beginArray();
    std::size_t written = 0;
    for (const auto& value : values) {
        if (!keep(value)) continue;
        try {
            toJson(out, value);
        } catch (const JsonWriteError& e) {
            throw e.prefixed(jsonIndexComponent(written));
        }
        ++written;
    }
    out.endArray();
}

template <class T, class Keep>
void putMemberWhere(JsonWriter& out, std::string_view key, const std::vector<T>& values, Keep keep) {
    out.key(key);
    try {
        putArrayWhere(out, values, keep);
    } catch (const JsonWriteError& e) {
        throw e.prefixed(key);
    }
}

template <class T>
void toJson(JsonWriter& out, const std::map<std::string, T>& values) {
    out.beginObject();
    for (const auto& [key, value] : values) putMember(out, key, value);
    out.endObject();
}

// A map keyed by UUID is written as an array of alternating key and value.
template <class T>
void toJson(JsonWriter& out, const std::map<Uuid, T>& values) {
    out.beginArray();
    for (const auto& [key, value] : values) {
        toJson(out, key);
        toJson(out, value);
    }
    out.endArray();
}

// The whole document of a value.
template <class T>
std::string encodeDocument(const T& value) {
    JsonWriter out;
    toJson(out, value);
    return out.take();
}

// The same in pieces, taking the texts that the value's parts hold by reference.
template <class T>
JsonPieces encodeDocumentPieces(const T& value) {
    JsonWriter out;
    out.lendShared();
    toJson(out, value);
    return out.takePieces();
}

// ---- reading ----

struct JsonDocumentData;

// A value inside a parsed document together with where it sits, so errors can name it. The
// place is kept as a link to the enclosing value and spelled out only for an error: a JsonIn
// lives no longer than the one it came from, and the document outlives both.
class JsonIn {
public:
    // A required member: missing or null is an error naming it.
    JsonIn member(std::string_view key) const;
    // An optional member: none when missing or null.
    std::optional<JsonIn> optionalMember(std::string_view key) const;
    bool has(std::string_view key) const;

    template <class T>
    T get(std::string_view key) const;
    template <class T>
    std::optional<T> getOptional(std::string_view key) const;

    // Elements of an array, each with its index in the path; a null element is missing.
    std::vector<JsonIn> elements() const;
    // The same one at a time, without gathering them; every element is checked before the
    // first is visited. Returns the number of elements through `count` first.
    template <class Visit>
    void forEachElement(Visit&& visit, std::size_t* count = nullptr) const;
    // The first `limit` elements only, checked and visited one at a time; those past it are
    // neither checked nor read, so a list longer than its reader keeps costs only its text.
    // Returns the number that will be visited through `count` first.
    template <class Visit>
    void forFirstElements(std::size_t limit, Visit&& visit, std::size_t* count = nullptr) const;
    // Members of an object in their order; a key given twice reads as its later value, in the
    // first one's place.
    std::vector<std::pair<std::string_view, JsonIn>> members() const;

    bool isNull() const;
    bool isObject() const;
    bool isArray() const;
    // The text of a string; none for any other value.
    std::optional<std::string_view> stringValue() const;
    // A copy of the value with everything inside it.
    JsonValue toValue() const;

    void requireObject() const;
    void requireArray() const;

    // Where the value sits: "profiles[0].tint"; empty for the document itself.
    std::string path() const;
    [[noreturn]] void failWrongForm() const;
    [[noreturn]] void failMissing() const;
    [[noreturn]] void failCorrupt(std::string_view reason) const;

private:
    friend class JsonDocument;
    friend struct JsonReading;

    // A place in the document: the offset of a value's first character, and the number of
    // the next array or object from there on (so a nested one is skipped in one step).
    struct Place {
        std::uint32_t offset = 0;
        std::uint32_t container = 0;
    };

    JsonIn() = default;
    // Checks that this is an array without null elements and returns how many it holds.
    std::size_t checkedElementCount() const;
    // How many elements this array holds (the check counted them), at most `limit`.
    std::size_t elementCount(std::size_t limit) const;
    // Moves `place` to element `index` (the first, or the one after `place`) and makes it;
    // false past the last.
    bool nextElement(Place& place, std::size_t index, JsonIn& element) const;

    const JsonDocumentData* document_ = nullptr;
    Place place_;
    // Where the last member found ends, so members read in their written order are each
    // found in one step.
    mutable std::optional<Place> nextMember_;
    // Whether every member found so far was found where the lookup before ended, and a bit
    // for each name those lookups asked for.
    mutable bool inOrder_ = true;
    mutable std::uint64_t askedNames_ = 0;
    // Just after the value, when its lookup found that out already (0: not known).
    std::uint32_t end_ = 0;
    // A string its lookup found to hold no escapes.
    bool plain_ = false;
    const JsonIn* parent_ = nullptr;
    std::string_view key_;
    std::size_t index_ = 0;
    bool isElement_ = false;
};

// A parsed document, alive while its values are read; the text must outlive it. Throws
// JsonError when the text is not JSON, or when it nests beyond jsonDepthLimit (naming the
// member where it does). What was read before is read as before: a leading byte-order mark
// is skipped, a NUL byte ends the text, and whole numbers beyond 64 bits are doubles.
class JsonDocument {
public:
    explicit JsonDocument(std::string_view text);
    ~JsonDocument();
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;

    JsonIn root() const;

private:
    std::unique_ptr<JsonDocumentData> data_;
};

template <class Visit>
void JsonIn::forEachElement(Visit&& visit, std::size_t* count) const {
    std::size_t total = checkedElementCount();
    if (count) *count = total;
    Place place;
    JsonIn element;
    for (std::size_t i = 0; nextElement(place, i, element); ++i) visit(static_cast<const JsonIn&>(element));
}

template <class Visit>
void JsonIn::forFirstElements(std::size_t limit, Visit&& visit, std::size_t* count) const {
    requireArray();
    if (count) *count = elementCount(limit);
    Place place;
    JsonIn element;
    for (std::size_t i = 0; i < limit && nextElement(place, i, element); ++i) {
        if (element.isNull()) element.failMissing();
        visit(static_cast<const JsonIn&>(element));
    }
}

void fromJson(const JsonIn& in, bool& out);
void fromJson(const JsonIn& in, int& out);
void fromJson(const JsonIn& in, std::int64_t& out);
void fromJson(const JsonIn& in, double& out);
void fromJson(const JsonIn& in, std::string& out);
void fromJson(const JsonIn& in, Uuid& out);
void fromJson(const JsonIn& in, Date& out);
void fromJson(const JsonIn& in, Bytes& out);
void fromJson(const JsonIn& in, JsonValue& out);

template <class T>
void fromJson(const JsonIn& in, std::vector<T>& out) {
    out.clear();
    std::size_t count = 0;
    in.forEachElement(
        [&](const JsonIn& element) {
            if (out.empty()) out.reserve(count);
            T value{};
            fromJson(element, value);
            out.push_back(std::move(value));
        },
        &count);
}

template <class T>
void fromJson(const JsonIn& in, std::map<std::string, T>& out) {
    out.clear();
    for (const auto& [key, value] : in.members()) {
        if (value.isNull()) value.failMissing();
        T decoded{};
        fromJson(value, decoded);
        out.insert_or_assign(std::string(key), std::move(decoded));
    }
}

// The alternating [key, value, ...] array of a map keyed by UUID; a later duplicate key wins.
template <class T>
void fromJson(const JsonIn& in, std::map<Uuid, T>& out) {
    auto items = in.elements();
    if (items.size() % 2 != 0) in.failCorrupt("has an odd number of elements");
    out.clear();
    for (std::size_t i = 0; i < items.size(); i += 2) {
        Uuid key;
        fromJson(items[i], key);
        T value{};
        fromJson(items[i + 1], value);
        out.insert_or_assign(key, std::move(value));
    }
}

// The value a reader starts from before fromJson fills it in. A record whose defaults cost
// something (a fresh id, the clock) that every read overwrites declares its own
// `jsonBlank(Record*)` beside its fromJson.
template <class T>
T jsonBlank(T*) {
    return T{};
}

template <class T>
T decodeJson(const JsonIn& in) {
    T value = jsonBlank(static_cast<T*>(nullptr));
    fromJson(in, value);
    return value;
}

// The first `limit` elements of an array, the rest left unread.
template <class T>
std::vector<T> decodeFirstElements(const JsonIn& in, std::size_t limit) {
    std::vector<T> out;
    std::size_t count = 0;
    in.forFirstElements(
        limit,
        [&](const JsonIn& element) {
            if (out.empty()) out.reserve(count);
            out.push_back(decodeJson<T>(element));
        },
        &count);
    return out;
}

template <class T>
T JsonIn::get(std::string_view key) const {
    return decodeJson<T>(member(key));
}

template <class T>
std::optional<T> JsonIn::getOptional(std::string_view key) const {
    auto m = optionalMember(key);
    if (!m) return std::nullopt;
    return decodeJson<T>(*m);
}

// Decodes a document with a record's fromJson; any failure is a JsonError.
template <class T>
T decodeDocument(std::string_view text) {
    JsonDocument document(text);
    return decodeJson<T>(document.root());
}

// A reader for a text whose shape its writer fixes (a long list of one record, written
// compactly with its members in order), taking each value straight from the text in one pass
// instead of checking the document first. Each step reads what JsonDocument reads there, or
// returns false and leaves the place unchanged when the text holds anything else; a reader
// that meets a false step reads the text with JsonDocument instead, which then tells what it
// makes of it. So a text read to its end gives what JsonDocument gives.
class JsonScanner {
public:
    // The text as JsonDocument takes it: a leading byte-order mark skipped, a NUL byte ending it.
    // No step reads a NUL byte, so the scan finds the end where it meets one instead of
    // searching the whole text for it first.
    explicit JsonScanner(std::string_view text);

    // The exact characters `expected` (punctuation and keys, as the writer puts them). Inline:
    // a reader's keys are constants, whose comparison the compiler then makes without a call.
    bool literal(std::string_view expected) {
        if (static_cast<std::size_t>(end_ - p_) < expected.size() ||
            std::memcmp(p_, expected.data(), expected.size()) != 0)
            return false;
        p_ += expected.size();
        return true;
    }
    bool peek(char c) const { return p_ != end_ && *p_ == c; }
    bool string(std::string& out);
    bool number(double& out);
    // A whole number that fits 64 bits, written without a fraction or an exponent.
    bool integer(std::int64_t& out);
    // A UUID's text, written without escapes.
    bool uuid(Uuid& out);
    // The same, for one that mostly repeats the one this call read last (the session of a run
    // of visits): its text is compared instead of read again.
    bool repeatedUuid(Uuid& out);
    bool atEnd() const { return p_ == end_ || *p_ == '\0'; }

private:
    // A string whose text from `p` (its first character) is plain up to `run` and has from
    // there on only escapes of one character up to its end, read straight into `out`: the
    // writer's addresses, with their slashes escaped. False for any other, leaving p_ as it is.
    bool simpleEscapedString(const char* p, const char* run, std::string& out);
    // Just after the number text at p_, or null when it is no JSON number; `whole` tells
    // whether it has neither a fraction nor an exponent.
    const char* numberEnd(bool& whole) const;

    const char* p_;
    const char* end_;
    // The escaped strings' text while it is unescaped, kept between strings.
    std::string scratch_;
    // The text, quotes included, and the value of the UUID repeatedUuid() read last.
    const char* repeated_ = nullptr;
    Uuid repeatedValue_;
};

// ---- records ----

// A record's coding lists each of its members once, in the order they are written, and hands
// that one list to both the writer and the reader, so the two cannot drift apart:
//
//     constexpr auto visitFields = [](auto& field, auto& visit) {
//         field("id", visit.id);
//         field("sessionID", visit.sessionID);  // an optional: left out when absent
//     };
//     void toJson(JsonWriter& out, const Visit& value) { writeFields(out, value, visitFields); }
//     void fromJson(const JsonIn& in, Visit& out) { readFields(in, out, visitFields); }
//
// A member that is required is read with JsonIn::get, an optional one with getOptional. A
// third argument gives the form a member is written in (a number made finite, an address
// without credentials) and is not used by the reader; onlyWhere(keep) writes only the
// elements of an array that `keep` accepts, and onlyWhere(keep).readingAtMost(n) also reads no
// more than its first n elements (those past them are neither checked nor decoded, so a list
// longer than the record keeps costs only its text).

// A member written always but read as its default when an older or hand-made record lacks it, so
// one missing list does not make the whole document unreadable.
struct JsonDefaultWhenMissing {};
inline constexpr JsonDefaultWhenMissing defaultWhenMissing{};

template <class Keep>
struct JsonOnlyWhere {
    Keep keep;
    std::optional<std::size_t> readLimit;
    JsonOnlyWhere readingAtMost(std::size_t limit) const { return {keep, limit}; }
};

template <class Keep>
JsonOnlyWhere<Keep> onlyWhere(Keep keep) {
    return {std::move(keep)};
}

class JsonFieldWriter {
public:
    explicit JsonFieldWriter(JsonWriter& out) : out_(out) {}

    template <class T>
    void operator()(std::string_view key, const T& value) {
        putMember(out_, key, value);
    }
    template <class T>
    void operator()(std::string_view key, const std::optional<T>& value) {
        putOptional(out_, key, value);
    }
    template <class T, class Written>
    void operator()(std::string_view key, const T& value, Written written) {
        (*this)(key, written(value));
    }
    template <class T, class Keep>
    void operator()(std::string_view key, const std::vector<T>& values, JsonOnlyWhere<Keep> only) {
        putMemberWhere(out_, key, values, only.keep);
    }
    template <class T>
    void operator()(std::string_view key, const T& value, JsonDefaultWhenMissing) {
        putMember(out_, key, value);
    }

private:
    JsonWriter& out_;
};

class JsonFieldReader {
public:
    explicit JsonFieldReader(const JsonIn& in) : in_(in) {}

    template <class T>
    void operator()(std::string_view key, T& value) const {
        value = in_.get<T>(key);
    }
    template <class T>
    void operator()(std::string_view key, std::optional<T>& value) const {
        value = in_.getOptional<T>(key);
    }
    template <class T, class Written>
    void operator()(std::string_view key, T& value, const Written&) const {
        (*this)(key, value);
    }
    template <class T, class Keep>
    void operator()(std::string_view key, std::vector<T>& values, const JsonOnlyWhere<Keep>& only) const {
        if (only.readLimit)
            values = decodeFirstElements<T>(in_.member(key), *only.readLimit);
        else
            (*this)(key, values);
    }
    template <class T>
    void operator()(std::string_view key, T& value, JsonDefaultWhenMissing) const {
        if (auto present = in_.getOptional<T>(key)) value = std::move(*present);
    }

private:
    const JsonIn& in_;
};

// The keys of a field list, in order.
class JsonFieldKeys {
public:
    template <class T, class... Form>
    void operator()(std::string_view key, const T&, const Form&...) {
        keys.push_back(key);
    }
    std::vector<std::string_view> keys;
};

template <class Record, class Fields>
std::vector<std::string_view> fieldKeys(const Fields& fields) {
    JsonFieldKeys collector;
    const Record record{};
    fields(collector, record);
    return std::move(collector.keys);
}

// Writes `value` as an object of the members `fields` lists.
template <class Record, class Fields>
void writeFields(JsonWriter& out, const Record& value, const Fields& fields) {
    out.beginObject();
    JsonFieldWriter writer(out);
    fields(writer, value);
    out.endObject();
}

// Reads the members `fields` lists from an object into `out`.
template <class Record, class Fields>
void readFields(const JsonIn& in, Record& out, const Fields& fields) {
    in.requireObject();
    const JsonFieldReader reader(in);
    fields(reader, out);
}

// ---- enumerations ----

// Reads an enumeration from its text value; a text that names no case is a wrong form.
template <class E, std::size_t N>
void fromJsonEnum(const JsonIn& in, const EnumText<E> (&table)[N], E& out) {
    auto text = in.stringValue();
    if (!text) in.failWrongForm();
    auto value = enumFromText(table, *text);
    if (!value) in.failWrongForm();
    out = *value;
}

}  // namespace mirl
