#include "core/base/UserDefaults.h"

#include <cmath>

#include "core/base/Base64.h"

namespace mirl {

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->isBool()) return std::nullopt;
    return v->asBool();
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->isInteger()) return std::nullopt;
    return v->asInteger();
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->asDouble();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->isArray()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : v->asArray()) {
        if (!element.isString()) return std::nullopt;
        out.push_back(element.asString());
    }
    return out;
}

std::optional<Bytes> UserDefaults::data(const std::string& key) const {
    auto text = string(key);
    if (!text) return std::nullopt;
    auto bytes = base64Decode(*text);
    if (!bytes) return std::nullopt;
    return Bytes{std::move(*bytes)};
}

void UserDefaults::setDouble(const std::string& key, double value) {
    if (!std::isfinite(value)) throw JsonWriteError({}, "isn’t a finite number");
    set(key, JsonValue(value));
}

void UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    JsonValue::Array elements(value.begin(), value.end());
    set(key, JsonValue::array(std::move(elements)));
}

void UserDefaults::setData(const std::string& key, const Bytes& value) {
    set(key, JsonValue(base64Encode(value.value)));
}

}  // namespace mirl
