#pragma once

// The JSON conventions of every file mirl keeps: keys equal field names, compact output,
// absent optionals left out, UUIDs as upper-case text, dates as seconds since 2001, binary
// data as padded Base64. Records put their to_json/from_json beside themselves and use the
// helpers here, which are the only place that knows these forms.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"

namespace mirl {

// Members keep the order in which a record writes them.
using Json = nlohmann::ordered_json;

// Binary data, stored as Base64 text.
struct Bytes {
    std::string value;
    bool operator==(const Bytes&) const = default;
};

// A document that can't be read, or a value that can't be written. The message names the
// member at fault ("profiles[0].tint").
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value that can't be written; the path grows as the error leaves nested records.
class JsonWriteError : public JsonError {
public:
    JsonWriteError(std::string path, std::string reason);
    JsonWriteError prefixed(std::string_view component) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string reason_;
};

// Compact text in the form of the platform's default JSON coder: "/" escaped, whole doubles
// without fraction, members in their order. Throws JsonError for a non-finite number.
std::string writeJson(const Json& value);
// Parses a whole document; throws JsonError when the bytes are not JSON.
Json parseJson(std::string_view text);

// Shortest text that reads back as the same double ("220", "0.5", "1e-05").
std::string formatDouble(double value);

// ---- writing values ----

Json toJson(bool value);
Json toJson(int value);
Json toJson(std::int64_t value);
Json toJson(double value);  // throws JsonError when not finite
Json toJson(const std::string& value);
Json toJson(const char* value);
Json toJson(const Uuid& value);
Json toJson(const Date& value);
Json toJson(const Bytes& value);

template <class T>
Json toJson(const std::vector<T>& values) {
    Json array = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        try {
            array.push_back(toJson(values[i]));
        } catch (const JsonWriteError& e) {
            throw e.prefixed("[" + std::to_string(i) + "]");
        }
    }
    return array;
}

template <class T>
void putMember(Json& object, std::string_view key, const T& value);

template <class T>
Json toJson(const std::map<std::string, T>& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values) putMember(object, key, value);
    return object;
}

// A map keyed by UUID is written as an array of alternating key and value.
template <class T>
Json toJson(const std::map<Uuid, T>& values) {
    Json array = Json::array();
    for (const auto& [key, value] : values) {
        array.push_back(toJson(key));
        array.push_back(toJson(value));
    }
    return array;
}

// Sets object[key]; a failure names the member.
template <class T>
void putMember(Json& object, std::string_view key, const T& value) {
    try {
        object[std::string(key)] = toJson(value);
    } catch (const JsonWriteError& e) {
        throw e.prefixed(key);
    }
}

// Leaves the member out when there is no value.
template <class T>
void putOptional(Json& object, std::string_view key, const std::optional<T>& value) {
    if (value) putMember(object, key, *value);
}

// ---- reading values ----

// A value inside a document together with where it sits, so errors can name it.
class JsonIn {
public:
    explicit JsonIn(const Json& value, std::string path = {}) : value_(&value), path_(std::move(path)) {}

    const Json& value() const { return *value_; }
    const std::string& path() const { return path_; }

    // A required member: missing or null is an error naming it.
    JsonIn member(std::string_view key) const;
    // An optional member: none when missing or null.
    std::optional<JsonIn> optionalMember(std::string_view key) const;
    bool has(std::string_view key) const;

    template <class T>
    T get(std::string_view key) const;
    template <class T>
    std::optional<T> getOptional(std::string_view key) const;

    // Elements of an array, each with its index in the path.
    std::vector<JsonIn> elements() const;

    void requireObject() const;
    void requireArray() const;

    [[noreturn]] void failWrongForm() const;
    [[noreturn]] void failCorrupt(std::string_view reason) const;

private:
    const Json* value_;
    std::string path_;
};

void fromJson(const JsonIn& in, bool& out);
void fromJson(const JsonIn& in, int& out);
void fromJson(const JsonIn& in, std::int64_t& out);
void fromJson(const JsonIn& in, double& out);
void fromJson(const JsonIn& in, std::string& out);
void fromJson(const JsonIn& in, Uuid& out);
void fromJson(const JsonIn& in, Date& out);
void fromJson(const JsonIn& in, Bytes& out);

template <class T>
void fromJson(const JsonIn& in, std::vector<T>& out) {
    out.clear();
    for (const auto& element : in.elements()) {
        T value{};
        fromJson(element, value);
        out.push_back(std::move(value));
    }
}

template <class T>
void fromJson(const JsonIn& in, std::map<std::string, T>& out) {
    in.requireObject();
    out.clear();
    for (const auto& [key, value] : in.value().items()) {
        if (value.is_null()) in.member(key);  // reports the null member
        T decoded{};
        fromJson(JsonIn(value, in.path().empty() ? key : in.path() + "." + key), decoded);
        out.insert_or_assign(key, std::move(decoded));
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

template <class T>
T decodeJson(const JsonIn& in) {
    T value{};
    fromJson(in, value);
    return value;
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

// Enumerations stored by their text value: pair each case with its text once, and both
// directions come from that table.
template <class E>
struct EnumText {
    E value;
    const char* text;
};

template <class E, std::size_t N>
const char* enumToText(const EnumText<E> (&table)[N], E value) {
    for (const auto& entry : table)
        if (entry.value == value) return entry.text;
    return table[0].text;
}

template <class E, std::size_t N>
std::optional<E> enumFromText(const EnumText<E> (&table)[N], std::string_view text) {
    for (const auto& entry : table)
        if (text == entry.text) return entry.value;
    return std::nullopt;
}

// Reads an enumeration from its text value; a text that names no case is a wrong form.
template <class E, std::size_t N>
void fromJsonEnum(const JsonIn& in, const EnumText<E> (&table)[N], E& out) {
    if (!in.value().is_string()) in.failWrongForm();
    auto value = enumFromText(table, in.value().template get_ref<const std::string&>());
    if (!value) in.failWrongForm();
    out = *value;
}

// Every case of a table, in its order.
template <class E, std::size_t N>
std::vector<E> enumCases(const EnumText<E> (&table)[N]) {
    std::vector<E> out;
    for (const auto& entry : table) out.push_back(entry.value);
    return out;
}

// Decodes a document with a record's fromJson; any failure is a JsonError.
template <class T>
T decodeDocument(std::string_view text) {
    Json json = parseJson(text);
    return decodeJson<T>(JsonIn(json));
}

}  // namespace mirl
