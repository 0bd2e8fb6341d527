#include "core/base/Json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/base/Base64.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

std::string memberName(std::string_view path) {
    return std::string("“") + (path.empty() ? std::string("the document") : std::string(path)) + "”";
}

std::string joinPath(std::string_view prefix, std::string_view component) {
    if (prefix.empty()) return std::string(component);
    if (!component.empty() && component.front() == '[') return std::string(prefix) + std::string(component);
    return std::string(prefix) + "." + std::string(component);
}

std::string componentJoin(std::string_view component, std::string_view rest) {
    if (rest.empty()) return std::string(component);
    if (rest.front() == '[') return std::string(component) + std::string(rest);
    return std::string(component) + "." + std::string(rest);
}

void writeString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = utf8SequenceLength(text, i);
            if (length == 0) {
                out.append("\xEF\xBF\xBD");  // a broken byte becomes U+FFFD, never invalid output
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '/': out.append("\\/"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0x0F]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++i;
    }
    out.push_back('"');
}

void writeValue(std::string& out, const Json& value, const std::string& path) {
    switch (value.type()) {
        case Json::value_t::null: out.append("null"); break;
        case Json::value_t::boolean: out.append(value.get<bool>() ? "true" : "false"); break;
        case Json::value_t::number_integer: out.append(std::to_string(value.get<std::int64_t>())); break;
        case Json::value_t::number_unsigned: out.append(std::to_string(value.get<std::uint64_t>())); break;
        case Json::value_t::number_float: {
            double d = value.get<double>();
            if (!std::isfinite(d)) throw JsonWriteError(path, "isn’t a finite number");
            out.append(formatDouble(d));
            break;
        }
        case Json::value_t::string: writeString(out, value.get_ref<const std::string&>()); break;
        case Json::value_t::array: {
            out.push_back('[');
            std::size_t i = 0;
            for (const auto& element : value) {
                if (i) out.push_back(',');
                writeValue(out, element, joinPath(path, "[" + std::to_string(i) + "]"));
                ++i;
            }
            out.push_back(']');
            break;
        }
        case Json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out.push_back(',');
                first = false;
                writeString(out, key);
                out.push_back(':');
                writeValue(out, member, joinPath(path, key));
            }
            out.push_back('}');
            break;
        }
        case Json::value_t::binary:
        case Json::value_t::discarded: throw JsonWriteError(path, "can’t be written as JSON");
    }
}

}  // namespace

JsonWriteError::JsonWriteError(std::string path, std::string reason)
    : JsonError("The data couldn’t be written because " + memberName(path) + " " + reason + "."),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

JsonWriteError JsonWriteError::prefixed(std::string_view component) const {
    return JsonWriteError(componentJoin(component, path_), reason_);
}

std::string formatDouble(double value) {
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // Shortest digits that read back as the same value.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, end);
    auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    int exponent = std::atoi(scientific.c_str() + ePos + 1);
    bool negative = mantissa.front() == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out = negative ? "-" : "";
    // Plain decimals for ordinary magnitudes, exponents for the very small and the very large.
    if (exponent < -4 || std::fabs(value) > 0x1.0p54) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        char expText[16];
        std::snprintf(expText, sizeof expText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out.append(expText);
        return out;
    }
    if (exponent < 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
        return out;
    }
    auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out.append(digits);
        out.append(integerDigits - digits.size(), '0');
        return out;
    }
    out.append(digits, 0, integerDigits);
    out.push_back('.');
    out.append(digits, integerDigits);
    return out;
}

std::string writeJson(const Json& value) {
    std::string out;
    writeValue(out, value, {});
    return out;
}

Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        throw JsonError("The data couldn’t be read because it isn’t in the correct format.");
    }
}

Json toJson(bool value) { return Json(value); }
Json toJson(int value) { return Json(static_cast<std::int64_t>(value)); }
Json toJson(std::int64_t value) { return Json(value); }
Json toJson(double value) {
    if (!std::isfinite(value)) throw JsonWriteError({}, "isn’t a finite number");
    return Json(value);
}
Json toJson(const std::string& value) { return Json(value); }
Json toJson(const char* value) { return Json(std::string(value)); }
Json toJson(const Uuid& value) { return Json(value.toString()); }
Json toJson(const Date& value) { return toJson(value.secondsSinceReferenceDate); }
Json toJson(const Bytes& value) { return Json(base64Encode(value.value)); }

JsonIn JsonIn::member(std::string_view key) const {
    requireObject();
    auto it = value_->find(std::string(key));
    std::string path = joinPath(path_, key);
    if (it == value_->end() || it->is_null())
        throw JsonError("The data couldn’t be read because " + memberName(path) + " is missing.");
    return JsonIn(*it, std::move(path));
}

std::optional<JsonIn> JsonIn::optionalMember(std::string_view key) const {
    requireObject();
    auto it = value_->find(std::string(key));
    if (it == value_->end() || it->is_null()) return std::nullopt;
    return JsonIn(*it, joinPath(path_, key));
}

bool JsonIn::has(std::string_view key) const {
    if (!value_->is_object()) return false;
    auto it = value_->find(std::string(key));
    return it != value_->end() && !it->is_null();
}

std::vector<JsonIn> JsonIn::elements() const {
    requireArray();
    std::vector<JsonIn> out;
    out.reserve(value_->size());
    std::size_t i = 0;
    for (const auto& element : *value_) {
        if (element.is_null()) throw JsonError("The data couldn’t be read because " +
                                               memberName(joinPath(path_, "[" + std::to_string(i) + "]")) +
                                               " is missing.");
        out.emplace_back(element, joinPath(path_, "[" + std::to_string(i) + "]"));
        ++i;
    }
    return out;
}

void JsonIn::requireObject() const {
    if (!value_->is_object()) failWrongForm();
}

void JsonIn::requireArray() const {
    if (!value_->is_array()) failWrongForm();
}

void JsonIn::failWrongForm() const {
    throw JsonError("The data couldn’t be read because " + memberName(path_) + " isn’t in the correct format.");
}

void JsonIn::failCorrupt(std::string_view reason) const {
    throw JsonError("The data couldn’t be read because " + memberName(path_) + " " + std::string(reason) + ".");
}

void fromJson(const JsonIn& in, bool& out) {
    if (!in.value().is_boolean()) in.failWrongForm();
    out = in.value().get<bool>();
}

void fromJson(const JsonIn& in, std::int64_t& out) {
    const Json& v = in.value();
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        out = v.get<std::int64_t>();
    } else if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) in.failWrongForm();
        out = static_cast<std::int64_t>(u);
    } else if (v.is_number_float()) {
        // A whole number written with a fraction ("3.0") is still that number.
        double d = v.get<double>();
        if (!(d >= -0x1.0p63 && d < 0x1.0p63) || std::trunc(d) != d) in.failWrongForm();
        out = static_cast<std::int64_t>(d);
    } else {
        in.failWrongForm();
    }
}

void fromJson(const JsonIn& in, int& out) {
    std::int64_t wide = 0;
    fromJson(in, wide);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max()) in.failWrongForm();
    out = static_cast<int>(wide);
}

void fromJson(const JsonIn& in, double& out) {
    if (!in.value().is_number()) in.failWrongForm();
    out = in.value().get<double>();
}

void fromJson(const JsonIn& in, std::string& out) {
    if (!in.value().is_string()) in.failWrongForm();
    out = in.value().get<std::string>();
}

void fromJson(const JsonIn& in, Uuid& out) {
    if (!in.value().is_string()) in.failWrongForm();
    auto id = Uuid::fromString(in.value().get_ref<const std::string&>());
    if (!id) in.failCorrupt("isn’t a valid UUID");
    out = *id;
}

void fromJson(const JsonIn& in, Date& out) {
    double seconds = 0;
    fromJson(in, seconds);
    out = Date{seconds};
}

void fromJson(const JsonIn& in, Bytes& out) {
    if (!in.value().is_string()) in.failWrongForm();
    auto bytes = base64Decode(in.value().get_ref<const std::string&>());
    if (!bytes) in.failCorrupt("isn’t valid Base64");
    out.value = std::move(*bytes);
}

}  // namespace mirl
