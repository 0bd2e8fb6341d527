#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/UserDefaults.h"

namespace mirl {

// User defaults kept in "defaults.json" of the settings folder, rewritten atomically on every
// change. A file that cannot be read is set aside and reported, never silently dropped.
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(std::filesystem::path file);

    std::optional<Json> value(const std::string& key) const override;
    // Throws FileError when the file can't be written; the value is kept for this run.
    void set(const std::string& key, Json value) override;
    void remove(const std::string& key) override;

    // Why the stored file could not be read at start, and where its copy went.
    const std::optional<std::string>& loadError() const { return loadError_; }

private:
    void save();

    std::filesystem::path file_;
    Json values_ = Json::object();
    std::optional<std::string> loadError_;
};

}  // namespace mirl
