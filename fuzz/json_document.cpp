// The JSON reader of every file: it accepts exactly what nlohmann's parser accepts (besides its
// documented leniencies and its nesting limit), reads the same values, finds every member by
// name as a walk over the object finds it, and what it reads writes back to the same value.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

#include "FuzzSupport.h"
#include "core/base/Json.h"

using namespace mirl;

namespace {

// The text nlohmann is given: what the reader takes of the bytes (a NUL byte ending the text).
// A leading byte-order mark stays: nlohmann skips one itself, as the reader does, and a second
// one is refused by both.
std::string_view readable(std::string_view text) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    return text;
}

// The deepest nesting of a text, strings skipped.
std::size_t depthOf(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool sameNumber(const JsonValue& ours, const nlohmann::json& theirs) {
    if (ours.isInteger() && theirs.is_number_integer()) {
        __int128 a = ours.isUnsigned() ? static_cast<__int128>(ours.asUnsigned()) : ours.asInteger();
        __int128 b = theirs.is_number_unsigned() ? static_cast<__int128>(theirs.get<std::uint64_t>())
                                                  : theirs.get<std::int64_t>();
        return a == b;
    }
    double b = theirs.get<double>();
    return ours.asDouble() == b || (std::isnan(ours.asDouble()) && std::isnan(b));
}

bool same(const JsonValue& ours, const nlohmann::json& theirs) {
    if (theirs.is_null()) return ours.isNull();
    if (theirs.is_boolean()) return ours.isBool() && ours.asBool() == theirs.get<bool>();
    if (theirs.is_number()) return ours.isNumber() && sameNumber(ours, theirs);
    if (theirs.is_string()) return ours.isString() && ours.asString() == theirs.get_ref<const std::string&>();
    if (theirs.is_array()) {
        if (!ours.isArray() || ours.size() != theirs.size()) return false;
        for (std::size_t i = 0; i < theirs.size(); ++i)
            if (!same(ours[i], theirs[i])) return false;
        return true;
    }
    // A key given twice keeps its later value on both sides.
    if (!ours.isObject() || ours.size() != theirs.size()) return false;
    for (const auto& [key, value] : ours.asObject()) {
        auto found = theirs.find(key);
        if (found == theirs.end() || !same(value, *found)) return false;
    }
    return true;
}

// The value read through the record reader's own steps: members by walking and by name,
// elements one at a time, scalars through the record coders.
JsonValue walk(const JsonIn& in) {
    if (in.isNull()) return JsonValue();
    if (in.isObject()) {
        auto members = in.members();
        JsonValue::Object out;
        for (const auto& [key, value] : members) {
            JsonValue read = walk(value);
            // Looking the member up by name finds what the walk found.
            auto byName = in.optionalMember(key);
            fuzz::require(read.isNull() ? !byName : byName && byName->toValue() == read);
            out.emplace_back(std::string(key), std::move(read));
        }
        return JsonValue::object(std::move(out));
    }
    if (in.isArray()) {
        // A list of values refuses a null element: such an array is read whole.
        JsonValue whole = in.toValue();
        for (const auto& element : whole.asArray())
            if (element.isNull()) return whole;
        JsonValue::Array out;
        std::size_t count = 0;
        in.forEachElement([&](const JsonIn& element) { out.push_back(walk(element)); }, &count);
        fuzz::require(out.size() == count);
        return JsonValue::array(std::move(out));
    }
    if (auto text = in.stringValue()) {
        std::string coded;
        fromJson(in, coded);
        fuzz::require(coded == *text);
        return JsonValue(std::string(*text));
    }
    if (in.toValue().isBool()) {
        bool value = false;
        fromJson(in, value);
        return JsonValue(value);
    }
    double number = 0;
    fromJson(in, number);
    JsonValue value = in.toValue();
    fuzz::require(value.isNumber() && (value.asDouble() == number || std::isnan(number)));
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    auto text = readable(bytes);
    nlohmann::json theirs = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);

    std::optional<JsonValue> ours;
    try {
        ours = parseJson(bytes);
    } catch (const JsonError&) {
    }
    if (!ours) {
        // Refused only what nlohmann refuses too, or what nests beyond the limit.
        fuzz::require(theirs.is_discarded() || depthOf(text) > jsonDepthLimit);
        return 0;
    }
    fuzz::require(!theirs.is_discarded());
    fuzz::require(same(*ours, theirs));

    JsonDocument document(bytes);
    fuzz::require(walk(document.root()) == *ours);

    // What is read writes back to the same value.
    fuzz::require(parseJson(writeJson(*ours)) == *ours);
    return 0;
}
