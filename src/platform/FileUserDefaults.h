#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/UserDefaults.h"

namespace mirl {

// User defaults kept in "defaults.json" of the settings folder, rewritten atomically on every
// change. A file that cannot be read is moved aside once and reported, never silently dropped;
// one that can't be moved either is left alone and not written for the rest of the run.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

    std::optional<JsonValue> value(const std::string& key) const override;
    // Throws FileError when the file can't be written; the value is kept for this run.
    void set(const std::string& key, JsonValue value) override;
    void remove(const std::string& key) override;

    // Why the stored file could not be read at start, and where its copy went.
    const std::optional<std::string>& loadError() const { return loadError_; }

    // The values a file holds: throws JsonError unless it is one JSON object, nested no deeper
    // than the limit.
    static JsonValue readValues(std::string_view text);

private:
    void save();
    void setAsideUnreadable(const std::string& reason);

    std::filesystem::path file_;
    JsonValue values_ = JsonValue::object();
    std::optional<std::string> loadError_;
    bool keepsUnreadableFile_ = false;
};

}  // namespace mirl
