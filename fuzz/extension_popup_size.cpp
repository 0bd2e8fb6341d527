// The size an extension's pop-up page reports: read as two numbers or refused, and whatever it
// reads, the pop-up's fitted size stays within its limits.
#include <cmath>

#include "FuzzSupport.h"
#include "core/extensions/ExtensionPopupSize.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto reported = reportedPopupSize(fuzz::text(data, size));
    if (!reported) return 0;
    auto fitted = fittedContentSize(*reported, {1280, 800});
    fuzz::require(std::isfinite(fitted.width) && std::isfinite(fitted.height));
    fuzz::require(fitted.width >= 64 && fitted.width <= 800 && fitted.height >= 40 && fitted.height <= 736);
    return 0;
}
