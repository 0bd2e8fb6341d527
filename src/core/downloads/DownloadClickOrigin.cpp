#include "core/downloads/DownloadClickOrigin.h"

namespace mirl {

bool isRecentClickOrigin(const DownloadClickOrigin& origin, std::chrono::nanoseconds now) {
    auto age = now - origin.time;
    return age >= std::chrono::nanoseconds::zero() && age <= std::chrono::seconds(8);
}

}  // namespace mirl
