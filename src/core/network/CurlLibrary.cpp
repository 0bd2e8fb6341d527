#include "core/network/CurlLibrary.h"

namespace mirl {

const CurlLibrary& libcurl() {
    // Looked up once: every option of every request goes through it. A failed load is tried again.
    static const CurlLibrary& table = featureModule<CurlLibrary>("curl", "the network");
    return table;
}

}  // namespace mirl
