// An encrypted Chromium cookie value as the database gives it (hexadecimal), with a host.
#include "FuzzSupport.h"
#include "core/base/Text.h"
#include "core/import/BrowserDatabases.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [host, hex] = fuzz::lineAndRest(fuzz::text(data, size));
    for (bool hashed : {false, true})
        if (auto value = decryptChromiumCookie(hex, host, std::string("key"), hashed))
            fuzz::require(isValidUtf8(*value));
    return 0;
}
