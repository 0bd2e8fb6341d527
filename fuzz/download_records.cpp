// "downloads.json": read as the download list reads it, and written back to the same records.
#include "FuzzSupport.h"
#include "core/base/JsonValue.h"
#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadRecord.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = fuzz::scratchFile("downloads.json", fuzz::text(data, size));
    auto load = loadDownloadRecords(file);
    // Whatever it holds, nothing is lost: a file that did not load is set aside.
    fuzz::require(load.complete || load.setAsidePath.has_value());
    std::vector<DownloadRecord> again;
    for (const auto& record : load.records) {
        auto item = DownloadItem::fromRecord(record, fuzz::scratchFolder() / "Transfers");
        // A transfer path never comes from the file.
        fuzz::require(!item->transfer || item->transfer->parent_path() == fuzz::scratchFolder() / "Transfers");
        again.push_back(item->makeRecord());
    }
    try {
        writeDownloadRecords(file, again);
    } catch (const JsonWriteError&) {
        return 0;  // a date or size that is no finite number is refused, not written
    }
    auto reread = loadDownloadRecords(file);
    fuzz::require(reread.complete && reread.records.size() == again.size());
    return 0;
}
