// "session.json": the decoder, its round trip, and the whole launch read with its repairs.
#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/model/BrowserSnapshot.h"
#include "core/session/SessionLoad.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    try {
        auto snapshot = decodeSnapshot(bytes);
        // What we write, we read back the same.
        auto written = encodeSnapshot(snapshot);
        fuzz::require(encodeSnapshot(decodeSnapshot(written)) == written);
    } catch (const JsonError&) {
    }

    fuzz::scratchFile("session.json", bytes);
    auto session = readSession(fuzz::scratchFolder(), false);
    repairSession(session);
    fuzz::require(!session.profiles.empty());
    for (const auto& profile : session.profiles) fuzz::require(profile.tabs.empty());
    return 0;
}
