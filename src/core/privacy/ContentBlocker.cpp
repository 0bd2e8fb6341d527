#include "core/privacy/ContentBlocker.h"

namespace mirl {

void ContentBlocker::start(std::function<void()> done) {
    started = true;
    if (done) done();
}

}  // namespace mirl
