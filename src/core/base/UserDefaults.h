#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/JsonValue.h"

namespace mirl {

// Small view-level settings and caches under "mirl." keys, each a JSON value.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    virtual std::optional<JsonValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, JsonValue value) = 0;
    virtual void remove(const std::string& key) = 0;

    // Typed reads: none when the key is unset or holds another type.
    std::optional<bool> boolValue(const std::string& key) const;
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const;
    std::optional<Bytes> data(const std::string& key) const;

    void setBool(const std::string& key, bool value) { set(key, JsonValue(value)); }
    void setInteger(const std::string& key, std::int64_t value) { set(key, JsonValue(value)); }
    void setDouble(const std::string& key, double value);  // non-finite values are refused
    void setString(const std::string& key, const std::string& value) { set(key, JsonValue(value)); }
    void setStringArray(const std::string& key, const std::vector<std::string>& value);
    void setData(const std::string& key, const Bytes& value);

    // Announces the key after every change.
    sigc::signal<void(const std::string&)>& changed() { return changed_; }

protected:
    sigc::signal<void(const std::string&)> changed_;
};

}  // namespace mirl
