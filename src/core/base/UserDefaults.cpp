#include "core/base/UserDefaults.h"

#include "core/base/Base64.h"

namespace mirl {

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<std::int64_t>();
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::vector<std::string>> UserDefaults::stringArray(const std::string& key) const {
    auto v = value(key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : *v) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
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

void UserDefaults::setDouble(const std::string& key, double value) { set(key, toJson(value)); }

void UserDefaults::setStringArray(const std::string& key, const std::vector<std::string>& value) {
    set(key, toJson(value));
}

}  // namespace mirl
