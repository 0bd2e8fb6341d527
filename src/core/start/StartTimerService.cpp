#include "core/start/StartTimerService.h"

#include "core/base/AtomicFile.h"

namespace mirl {

namespace {

// The file is an array alternating a profile id and that profile's record.
std::map<Uuid, JsonValue> readRecords(const std::filesystem::path& file) {
    std::map<Uuid, JsonValue> records;
    try {
        JsonValue document = parseJson(readFile(file));
        if (!document.isArray() || document.size() % 2 != 0) return {};
        for (std::size_t i = 0; i < document.size(); i += 2) {
            const JsonValue& key = document[i];
            const JsonValue& record = document[i + 1];
            auto id = key.isString() ? Uuid::fromString(key.asString()) : std::nullopt;
            if (!id || !record.isObject() || !record["countdown"].isObject() ||
                !record["stopwatch"].isObject())
                return {};
            records.insert_or_assign(*id, record);
        }
    } catch (const std::exception&) {
        return {};
    }
    return records;
}

}  // namespace

StartTimerService::StartTimerService(std::filesystem::path file, const std::set<Uuid>& profileIDs,
                                     bool automatic, std::function<void()> onFinish)
    : file_(std::move(file)), automatic_(automatic), onFinish_(std::move(onFinish)) {
    auto read = readRecords(file_);
    std::erase_if(read, [&](const auto& entry) { return profileIDs.count(entry.first) == 0; });
    records = std::move(read);
    rescheduleTicker();
}

void StartTimerService::save() {
    JsonValue document = JsonValue::array();
    for (const auto& [id, record] : records.get()) {
        if (privateProfiles.count(id)) continue;
        document.push_back(id.toString());
        document.push_back(record);
    }
    try {
        writeFileAtomically(file_, writeJson(document), 0600);
        if (saveError.get()) saveError = std::nullopt;
    } catch (const std::exception&) {
        saveError = "timers couldn’t be saved on this computer";
    }
}

void StartTimerService::rescheduleTicker() {}

void StartTimerService::forgetProfile(const Uuid& profileID) {
    if (records->count(profileID)) records.modify([&](auto& all) { all.erase(profileID); });
    privateProfiles.erase(profileID);
    save();
    rescheduleTicker();
}

}  // namespace mirl
