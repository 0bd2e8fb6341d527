/*
 * Counts how often a destination was picked for a typed text and turns that count into a numeric
 * bonus. The list is loaded from its JSON file once, when first needed, and lives in memory from
 * then on. Changes hand an encoded snapshot of the whole list to the background queue, where a
 * revision number shared with the jobs lets a newer snapshot supersede older ones. The outcome of
 * a write comes back through the main queue.
 */
#include "core/omnibar/WonderbarChoices.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"

namespace mirl {

// One field list serves both reading and writing, so the two directions can't drift apart.
// Renaming a key here changes the file format.
constexpr auto learnedChoiceFields = [](auto& field, auto& choice) {
    field("profile", choice.profile);
    field("query", choice.query);
    field("destination", choice.destination);
    field("count", choice.count);
    field("lastUsed", choice.lastUsed);
};

void toJson(JsonWriter& out, const LearnedChoice& value) { writeFields(out, value, learnedChoiceFields); }
void fromJson(const JsonIn& in, LearnedChoice& out) { readFields(in, out, learnedChoiceFields); }

// Fills a local list, so when an entry throws, the caller's list is not left half read.
std::vector<LearnedChoice> decodeLearnedChoices(std::string_view bytes) {
    JsonDocument document(bytes);
    JsonIn in = document.root();
    in.requireArray();
    std::vector<LearnedChoice> choices;
    fromJson(in, choices);
    return choices;
}

WonderbarChoices::WonderbarChoices(std::filesystem::path file, MainQueue& mainQueue,
                                   BackgroundQueue& background, const Clock& clock)
    : file_(std::move(file)), mainQueue_(mainQueue), background_(background), clock_(clock) {}

// A write result that reaches the main queue later finds the lifetime ended and leaves the object
// alone.
WonderbarChoices::~WonderbarChoices() { lifetime_.end(); }

const std::vector<LearnedChoice>& WonderbarChoices::choices() {
    load();
    return choices_;
}

void WonderbarChoices::load() {
    if (loaded_) return;
    // Set before reading, so a failed read is not tried again by later calls.
    loaded_ = true;
    std::string bytes;
    try {
        bytes = readFile(file_);
    } catch (const FileError& e) {
        // No file yet is the normal first start: the list is empty and writing stays allowed.
        if (e.code() == ENOENT) return;
        // Unreadable for now (permissions, I/O): keep it and don't write over it.
        writable_ = false;
        loadError_ = std::string("The learned address-bar choices couldn’t be read: ") + e.what();
        return;
    }
    try {
        choices_ = decodeLearnedChoices(bytes);
    } catch (const JsonError& e) {
        choices_.clear();
        try {
            auto kept = setAside(file_, "WonderbarChoices-unreadable-", ".json");
            loadError_ =
                unreadableFileText("The learned address-bar choices", kept.filename().string(), e.what());
        } catch (const FileError& copyError) {
            writable_ = false;
            loadError_ =
                std::string(
                    "The learned address-bar choices couldn’t be read and couldn’t be copied aside: ") +
                copyError.what();
        }
    }
}

void WonderbarChoices::record(const Uuid& profile, const std::string& query, const std::string& destination) {
    load();
    Date now = clock_.now();
    auto found = std::find_if(choices_.begin(), choices_.end(), [&](const LearnedChoice& c) {
        return c.profile == profile && c.query == query && c.destination == destination;
    });
    // For example 99 becomes 100, 100 stays 100, and -3 is first raised to 0 and then becomes 1.
    if (found != choices_.end()) {
        // A count from the file outside 1...100 is brought back into it.
        found->count =
            found->count >= maximumCount ? maximumCount : std::max<std::int64_t>(found->count, 0) + 1;
        found->lastUsed = now;
    } else {
        choices_.push_back({profile, query, destination, 1, now});
    }
    // The list is reordered only when it overflows: the 501st entry triggers a sort by latest use,
    // and the last one is cut.
    if (choices_.size() > capacity) {
        std::stable_sort(
            choices_.begin(), choices_.end(),
            [](const LearnedChoice& a, const LearnedChoice& b) { return a.lastUsed > b.lastUsed; });
        choices_.resize(capacity);
    }
    save();
}

double WonderbarChoices::bonus(const Uuid& profile, std::string_view query, std::string_view destination) {
    if (query.empty()) return 0;
    load();
    for (const auto& choice : choices_) {
        if (choice.profile == profile && choice.query == query && choice.destination == destination) {
            // A count below one (only a damaged file has one) earns nothing rather than a
            // logarithm of zero or of a negative number.
            if (choice.count < 1) return 0;
            // Count 1 gives 10 × log2(2) = 10 and count 3 gives 20; from count 6 (about 28.07) the
            // cap of 28 applies.
            return std::min(10 * std::log2(static_cast<double>(choice.count) + 1), maximumBonus);
        }
    }
    return 0;
}

void WonderbarChoices::forgetProfile(const Uuid& profile) { forgetChoices(profile, std::nullopt); }

void WonderbarChoices::forgetChoices(const Uuid& profile, std::optional<Date> since) {
    load();
    auto removed = std::erase_if(choices_, [&](const LearnedChoice& c) {
        return c.profile == profile && (!since || c.lastUsed >= *since);
    });
    if (removed > 0) save();
}

void WonderbarChoices::save() {
    if (!writable_) return;
    std::string bytes;
    try {
        // Encoded here on the calling thread, so the job never reads choices_ while it changes.
        bytes = encodeDocument(choices_);
    } catch (const JsonError& e) {
        writeError_ = e.what();
        return;
    }
    std::uint64_t revision;
    {
        std::lock_guard guard(writes_->lock);
        revision = ++writes_->latest;
    }
    // The job owns copies of all it needs to write; `this` is touched only in the posted step,
    // after the lifetime check.
    background_.run([writes = writes_, revision, bytes = std::move(bytes), file = file_,
                     alive = lifetime_.weak(), &queue = mainQueue_, this] {
        std::optional<std::string> error;
        {
            // Held during the write too, so an older snapshot can't land after a newer one.
            std::lock_guard guard(writes->lock);
            // With saves 4 and 5 both queued, job 4 sees latest at 5 and leaves; job 5 holds the
            // full list anyway.
            if (revision != writes->latest) return;
            try {
                writeFileAtomically(file, bytes, 0600);
            } catch (const FileError& e) {
                error = e.what();
            }
        }
        queue.post([alive, error, this] {
            if (Lifetime<WonderbarChoices>::get(alive)) writeError_ = error;
        });
    });
}

}  // namespace mirl
