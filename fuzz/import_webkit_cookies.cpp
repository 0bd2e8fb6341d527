// A WebKit binary cookie file.
#include "FuzzSupport.h"
#include "core/import/WebKitCookieFile.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        fuzz::require(readWebKitCookieBytes(fuzz::text(data, size)).size() <= importCookieLimit);
    } catch (const ProfileImport::Failure&) {
    }
    return 0;
}
