#include "core/sites/PopularSites.h"

namespace mirl {

void PopularSites::load(const std::filesystem::path&, bool, std::function<void()> done) {
    if (done) done();
}

}  // namespace mirl
