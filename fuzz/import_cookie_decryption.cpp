// An encrypted Chromium cookie value as the database gives it (hexadecimal), with a host.
#include "FuzzSupport.h"
#include "core/base/Text.h"
#include "core/import/BrowserDatabases.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    auto split = input.find('\n');
    auto host = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    auto hex = split == std::string_view::npos ? input : input.substr(split + 1);
    for (bool hashed : {false, true})
        if (auto value = decryptChromiumCookie(hex, host, std::string("key"), hashed))
            fuzz::require(isValidUtf8(*value));
    return 0;
}
