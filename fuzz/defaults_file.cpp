// "defaults.json": whatever it holds, the defaults start, read every key and keep a change.
#include "FuzzSupport.h"
#include "platform/FileUserDefaults.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzz::scratchFile("defaults.json", fuzz::text(data, size));
    std::vector<std::string> keys;
    {
        FileUserDefaults defaults(file);
        if (auto parsed = [&]() -> std::optional<Json> {
                try {
                    return parseJson(fuzz::text(data, size));
                } catch (const JsonError&) {
                    return std::nullopt;
                }
            }();
            parsed && parsed->is_object())
            for (const auto& [key, value] : parsed->items()) keys.push_back(key);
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
    FileUserDefaults again(file);
    fuzz::require(!again.loadError() && again.string("mirl.fuzz") == "kept");
    for (const auto& key : keys) fuzz::require(again.value(key).has_value());
    return 0;
}
