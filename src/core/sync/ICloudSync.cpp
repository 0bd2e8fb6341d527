#include "core/sync/ICloudSync.h"

namespace mirl {

void ICloudSync::noteLocalChanges(const BrowserSnapshot&) {}

void ICloudSync::start(bool, std::function<void()> done) {
    if (done) done();
}

void ICloudSync::startRefreshing() {}

}  // namespace mirl
