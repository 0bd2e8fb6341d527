#pragma once

// A JSON value of our own, light enough for any header: what user defaults store and what
// page scripts take and return. Records never go through it; they stream (core/base/Json.h).

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mirl {

// The deepest nesting of arrays and objects any JSON of the program may have: what is read
// refuses more, and so does what is written. Nothing the program writes comes near it.
inline constexpr std::size_t jsonDepthLimit = 256;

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

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    // Members in the order they were read or added; a key appears once.
    using Object = std::vector<Member>;

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : value_(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T value) {
        if constexpr (std::is_signed_v<T>)
            value_ = static_cast<std::int64_t>(value);
        else
            value_ = static_cast<std::uint64_t>(value);
    }
    JsonValue(double value) : value_(value) {}
    JsonValue(std::string value) : value_(std::move(value)) {}
    JsonValue(std::string_view value) : value_(std::string(value)) {}
    JsonValue(const char* value) : value_(std::string(value)) {}

    static JsonValue array(Array elements = {});
    static JsonValue object(Object members = {});
    static JsonValue object(std::initializer_list<Member> members) { return object(Object(members)); }

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
    bool isBool() const { return std::holds_alternative<bool>(value_); }
    // A number written without fraction or exponent that fits 64 bits.
    bool isInteger() const {
        return std::holds_alternative<std::int64_t>(value_) || std::holds_alternative<std::uint64_t>(value_);
    }
    bool isUnsigned() const { return std::holds_alternative<std::uint64_t>(value_); }
    bool isNumber() const { return isInteger() || std::holds_alternative<double>(value_); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isArray() const { return std::holds_alternative<Array>(value_); }
    bool isObject() const { return std::holds_alternative<Object>(value_); }

    // Readings of another type give false, 0, the empty text or the empty list.
    bool asBool() const;
    std::int64_t asInteger() const;  // a fraction is cut off
    std::uint64_t asUnsigned() const;
    double asDouble() const;
    const std::string& asString() const;
    const Array& asArray() const;
    const Object& asObject() const;
    // A null value becomes an empty array, object or text first.
    Array& asArray();
    Object& asObject();
    std::string& asString();

    // Elements of an array or members of an object; 0 for anything else.
    std::size_t size() const;
    // A member; none when absent or when this is no object.
    const JsonValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // A member, or null when absent; an element, or null past the end.
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](std::size_t index) const;
    // The member, added as null when absent; a null value becomes an object first.
    JsonValue& operator[](std::string_view key);
    // An element of an array; throws std::out_of_range past the end.
    JsonValue& operator[](std::size_t index);
    // Appends to an array; a null value becomes an array first.
    void push_back(JsonValue element);
    // Removes a member; false when there was none.
    bool erase(std::string_view key);

    // Numbers compare by value, whatever form they were read in.
    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>
        value_;
};

// A member of the given type, or none: a member of another type counts as absent. For bodies
// that come from outside, where a field of the wrong type is simply ignored.
const std::string* stringMember(const JsonValue& object, std::string_view key);
std::optional<bool> boolMember(const JsonValue& object, std::string_view key);
std::optional<double> numberMember(const JsonValue& object, std::string_view key);

// Parses a whole document; throws JsonError when the bytes are not JSON or nest too deeply.
JsonValue parseJson(std::string_view text);
// Compact text in the form of the platform's default JSON coder: "/" escaped, whole doubles
// without fraction, members in their order. Throws JsonWriteError for a number that is not
// finite or nesting beyond the limit, naming where.
std::string writeJson(const JsonValue& value);

// Shortest text that reads back as the same double ("220", "0.5", "1e-05").
std::string formatDouble(double value);

}  // namespace mirl
