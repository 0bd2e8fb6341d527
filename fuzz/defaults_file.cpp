// "defaults.json": whatever it holds, the defaults start, read every key and keep a change.
#include "FuzzSupport.h"
#include "platform/FileUserDefaults.h"

using namespace mirl;

// Writes the input to a scratch file, opens defaults on it, calls the getters for each key, sets
// one string, then opens the file again to find that string and the earlier keys. The key list
// comes from parsing the same bytes directly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzz::scratchFile("defaults.json", fuzz::text(data, size));
    std::vector<std::string> keys;
    {
        FileUserDefaults defaults(file);
        if (auto parsed = [&]() -> std::optional<JsonValue> {
                try {
                    return FileUserDefaults::readValues(fuzz::text(data, size));
                } catch (const JsonError&) {
                    // Unreadable input leaves the key list empty, but the change and the reopening
                    // below still have to succeed.
                    return std::nullopt;
                }
            }()) {
            for (const auto& [key, value] : parsed->asObject()) keys.push_back(key);
            // What the file held is written and read back the same.
            fuzz::require(FileUserDefaults::readValues(writeJson(*parsed)) == *parsed);
        }
        for (const auto& key : keys) {
            fuzz::require(defaults.value(key).has_value());
            (void)defaults.boolValue(key);
            (void)defaults.integer(key);
            (void)defaults.doubleValue(key);
            (void)defaults.string(key);
            (void)defaults.stringArray(key);
            (void)defaults.data(key);
        }
        defaults.setString("mirl.fuzz", "kept");
    }
    // The block above has ended and destroyed the first object, so these reads go through a newly
    // opened one.
    FileUserDefaults again(file);
    fuzz::require(!again.loadError() && again.string("mirl.fuzz") == "kept");
    for (const auto& key : keys) fuzz::require(again.value(key).has_value());
    return 0;
}
