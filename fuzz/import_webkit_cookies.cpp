// A WebKit binary cookie file.
#include "FuzzSupport.h"
#include "core/import/WebKitCookieFile.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto bytes = fuzz::text(data, size);
        auto kept = readWebKitCookieBytes(bytes);
        fuzz::require(kept.size() <= importCookieLimit);
        // Counting what lies past the limit reads the same cookies.
        std::size_t leftOut = 0;
        auto counted = readWebKitCookieBytes(bytes, &leftOut);
        fuzz::require(counted == kept);
        fuzz::require(leftOut == 0 || kept.size() == importCookieLimit);
    } catch (const ProfileImport::Failure&) {
    }
    return 0;
}
