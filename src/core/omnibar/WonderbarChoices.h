#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/BackgroundQueue.h"
#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/ProfileDataOwner.h"
#include "core/base/Uuid.h"

namespace mirl {

// That the user picked the row leading to `destination` (a destination key) for the typed text
// `query` (trimmed, lower-cased) in `profile`, `count` times, last at `lastUsed`.
struct LearnedChoice {
    Uuid profile;
    std::string query;
    std::string destination;
    std::int64_t count = 1;
    Date lastUsed;
    bool operator==(const LearnedChoice&) const = default;
};

void toJson(JsonWriter& out, const LearnedChoice& value);
void fromJson(const JsonIn& in, LearnedChoice& out);

// Decodes the file's bytes: a JSON array of choices; any malformed entry makes the whole file
// unreadable (JsonError).
std::vector<LearnedChoice> decodeLearnedChoices(std::string_view bytes);

// The address bar's learned choices of every profile, one store for the application and every
// window's engine, kept in "WonderbarChoices.json" (mode 0600, written atomically off the main
// thread). Read on first use; a file that cannot be read is set aside and never overwritten.
// Used on the main thread.
class WonderbarChoices : public ProfileDataOwner {
public:
    static constexpr std::string_view fileName = "WonderbarChoices.json";
    static constexpr std::size_t capacity = 500;
    static constexpr std::int64_t maximumCount = 100;
    static constexpr double maximumBonus = 28;

    WonderbarChoices(std::filesystem::path file, MainQueue& mainQueue, BackgroundQueue& background,
                     const Clock& clock);
    ~WonderbarChoices();
    WonderbarChoices(const WonderbarChoices&) = delete;
    WonderbarChoices& operator=(const WonderbarChoices&) = delete;

    // The choices in file order; reads the file on first use.
    const std::vector<LearnedChoice>& choices();
    // Counts one more choice of `destination` for `query` (at most 100), appending a new entry
    // when there is none; keeps the 500 most recently used and saves.
    void record(const Uuid& profile, const std::string& query, const std::string& destination);
    // min(10 × log2(count + 1), 28) for the remembered choice, 0 when there is none or the key
    // is empty.
    double bonus(const Uuid& profile, std::string_view query, std::string_view destination);
    // Removes a deleted profile's choices.
    void forgetProfile(const Uuid& profile) override;
    // Removes the profile's choices last used at or after `since` (all of them without it), as
    // clearing its history does.
    void forgetChoices(const Uuid& profile, std::optional<Date> since);

    const std::filesystem::path& file() const { return file_; }
    // Why the file could not be read, with the name of the copy set aside; none when it was.
    const std::optional<std::string>& loadError() const { return loadError_; }
    // The last write failure, reported on the main queue; cleared by a successful write.
    const std::optional<std::string>& writeError() const { return writeError_; }

private:
    void load();
    void save();

    std::filesystem::path file_;
    MainQueue& mainQueue_;
    BackgroundQueue& background_;
    const Clock& clock_;
    bool loaded_ = false;
    // False when an unreadable file could not be set aside: writing would lose it.
    bool writable_ = true;
    std::vector<LearnedChoice> choices_;
    std::optional<std::string> loadError_;
    std::optional<std::string> writeError_;

    // Writes run in order of revision; an overtaken one is skipped.
    struct WriteState {
        std::mutex lock;
        std::uint64_t latest = 0;
    };
    std::shared_ptr<WriteState> writes_ = std::make_shared<WriteState>();
    Lifetime<WonderbarChoices> lifetime_{this};
};

}  // namespace mirl
