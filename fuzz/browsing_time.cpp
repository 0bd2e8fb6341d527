// "browsing-time.json": the monitor's load, which keeps at most 5000 records and sets a file it
// can't decode aside rather than losing it.
#include <string>

#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/model/BrowserPreferences.h"
#include "core/monitor/ResourceMonitor.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    auto file = fuzz::scratchFile("browsing-time.json", bytes);
    BrowserPreferences preferences;
    ResourceMonitor monitor(file, [&]() -> const BrowserPreferences& { return preferences; });
    fuzz::require(monitor.records->size() <= browsingTimeRecordLimit);
    fuzz::require(monitor.recordsWritable());
    if (monitor.loadProblem()) {
        // The damaged bytes are kept, whole, beside the file.
        fuzz::require(monitor.records->empty());
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(fuzz::scratchFolder()))
            kept = kept || (entry.path().filename().string().starts_with("browsing-time-unreadable-") &&
                            readFile(entry.path()) == bytes);
        fuzz::require(kept);
    } else {
        // What loaded is written back and reads the same.
        auto written = encodeDocument(monitor.records.get());
        fuzz::require(encodeDocument(decodeDocument<std::vector<BrowsingTimeRecord>>(written)) == written);
    }
    return 0;
}
