/*
 * Keeps preference values in a map and announces changes by key, after the map is updated, so a
 * listener that reads back sees the new state.
 */
#pragma once

#include <map>

#include "core/base/UserDefaults.h"

namespace mirl::test {

class MemoryUserDefaults final : public UserDefaults {
public:
    std::optional<JsonValue> value(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, JsonValue value) override {
        values[key] = std::move(value);
        // Setting an equal value still emits; remove() emits only for a key that was present.
        changed_.emit(key);
    }
    void remove(const std::string& key) override {
        if (values.erase(key)) changed_.emit(key);
    }

    std::map<std::string, JsonValue> values;
};

}  // namespace mirl::test
