// The icon-link scan of a downloaded home page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/sites/IconLinkScan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view html(reinterpret_cast<const char*>(data), size);
    if (!mirl::isValidUtf8(html)) return 0;  // the discovery scans UTF-8 text only
    static const mirl::Url base = *mirl::Url::parse("https://fuzz.example/dir/page");
    mirl::iconLinks(html, base);
    return 0;
}
