/*
 * Stores a JSON value as one variant and gives two ways into it. Const readers never fail: on a
 * type mismatch they fall back to false, 0 or a shared empty value. Mutable accessors turn null
 * into the wanted type and throw on any other mismatch, so nested values can be built by plain
 * indexing. Objects are vectors searched from the front, which keeps member order.
 */
#include "core/base/JsonValue.h"

#include <algorithm>

namespace mirl {

namespace {

// Const readers return references, so their fallbacks need storage that outlives the call; no
// mutable accessor hands these out.
const JsonValue nullValue;
const std::string emptyString;
const JsonValue::Array emptyArray;
const JsonValue::Object emptyObject;

}  // namespace

JsonValue JsonValue::array(Array elements) {
    JsonValue value;
    value.value_ = std::move(elements);
    return value;
}

JsonValue JsonValue::object(Object members) {
    JsonValue value;
    value.value_ = std::move(members);
    return value;
}

bool JsonValue::asBool() const {
    auto* value = std::get_if<bool>(&value_);
    return value && *value;
}

std::int64_t JsonValue::asInteger() const {
    if (auto* value = std::get_if<std::int64_t>(&value_)) return *value;
    // A value above the signed range wraps: 18446744073709551615 reads as -1.
    if (auto* value = std::get_if<std::uint64_t>(&value_)) return static_cast<std::int64_t>(*value);
    if (auto* value = std::get_if<double>(&value_)) return static_cast<std::int64_t>(*value);
    return 0;
}

// Only the unsigned form is read directly; the rest goes through asInteger, so 2.7 gives 2 and a
// stored -1 gives 18446744073709551615.
std::uint64_t JsonValue::asUnsigned() const {
    if (auto* value = std::get_if<std::uint64_t>(&value_)) return *value;
    return static_cast<std::uint64_t>(asInteger());
}

double JsonValue::asDouble() const {
    if (auto* value = std::get_if<double>(&value_)) return *value;
    if (auto* value = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*value);
    if (auto* value = std::get_if<std::uint64_t>(&value_)) return static_cast<double>(*value);
    return 0;
}

const std::string& JsonValue::asString() const {
    auto* value = std::get_if<std::string>(&value_);
    return value ? *value : emptyString;
}

const JsonValue::Array& JsonValue::asArray() const {
    auto* value = std::get_if<Array>(&value_);
    return value ? *value : emptyArray;
}

const JsonValue::Object& JsonValue::asObject() const {
    auto* value = std::get_if<Object>(&value_);
    return value ? *value : emptyObject;
}

std::string& JsonValue::asString() {
    // Converting null first means the check below throws only for a value that already holds
    // another type.
    if (isNull()) value_ = std::string();
    if (!isString()) throw std::logic_error("a JSON value that isn’t a text was used as one");
    return std::get<std::string>(value_);
}

JsonValue::Array& JsonValue::asArray() {
    if (isNull()) value_ = Array();
    if (!isArray()) throw std::logic_error("a JSON value that isn’t an array was used as one");
    return std::get<Array>(value_);
}

JsonValue::Object& JsonValue::asObject() {
    if (isNull()) value_ = Object();
    if (!isObject()) throw std::logic_error("a JSON value that isn’t an object was used as one");
    return std::get<Object>(value_);
}

std::size_t JsonValue::size() const {
    if (auto* value = std::get_if<Array>(&value_)) return value->size();
    if (auto* value = std::get_if<Object>(&value_)) return value->size();
    return 0;
}

// Returning a pointer lets callers tell an absent member from one that holds null, which the const
// operator[] does not.
const JsonValue* JsonValue::find(std::string_view key) const {
    auto* members = std::get_if<Object>(&value_);
    if (!members) return nullptr;
    for (const auto& [name, value] : *members)
        if (name == key) return &value;
    return nullptr;
}

const JsonValue& JsonValue::operator[](std::string_view key) const {
    auto* value = find(key);
    return value ? *value : nullValue;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    const auto& elements = asArray();
    return index < elements.size() ? elements[index] : nullValue;
}

JsonValue& JsonValue::operator[](std::string_view key) {
    auto& members = asObject();
    for (auto& [name, value] : members)
        if (name == key) return value;
    // The append can move the members in memory, so references taken earlier from this object must
    // not be used after it. Searching first is what keeps each key single.
    members.emplace_back(std::string(key), JsonValue());
    return members.back().second;
}

// On a null value asArray has already made an empty array by the time at() throws.
JsonValue& JsonValue::operator[](std::size_t index) { return asArray().at(index); }

void JsonValue::push_back(JsonValue element) { asArray().push_back(std::move(element)); }

bool JsonValue::erase(std::string_view key) {
    auto* members = std::get_if<Object>(&value_);
    if (!members) return false;
    auto it = std::find_if(members->begin(), members->end(), [&](const Member& m) { return m.first == key; });
    if (it == members->end()) return false;
    members->erase(it);
    return true;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    if (a.isNumber() && b.isNumber()) {
        if (a.isInteger() && b.isInteger()) {
            // Unsigned is tested first because asInteger would turn a large unsigned value
            // negative. Signs are compared before values, so -1 and 18446744073709551615 differ
            // although their 64 bits match, while a signed 5 equals an unsigned 5.
            bool aNegative = !a.isUnsigned() && a.asInteger() < 0;
            bool bNegative = !b.isUnsigned() && b.asInteger() < 0;
            if (aNegative != bNegative) return false;
            return aNegative ? a.asInteger() == b.asInteger() : a.asUnsigned() == b.asUnsigned();
        }
        // With a double on either side both are read as doubles, so 1 equals 1.0.
        return a.asDouble() == b.asDouble();
    }
    // Arrays and objects come back to this operator for each element. Objects are compared as
    // vectors, so the same members in another order are unequal.
    return a.value_ == b.value_;
}

// The pointer leads into the object itself and lasts only until that member is changed or moved.
const std::string* stringMember(const JsonValue& object, std::string_view key) {
    const JsonValue* member = object.find(key);
    return member && member->isString() ? &member->asString() : nullptr;
}

std::optional<bool> boolMember(const JsonValue& object, std::string_view key) {
    const JsonValue* member = object.find(key);
    if (!member || !member->isBool()) return std::nullopt;
    return member->asBool();
}

// Integers count as numbers here and are converted: a member 3 gives 3.0.
std::optional<double> numberMember(const JsonValue& object, std::string_view key) {
    const JsonValue* member = object.find(key);
    if (!member || !member->isNumber()) return std::nullopt;
    return member->asDouble();
}

}  // namespace mirl
