#include "core/sites/FaviconService.h"

namespace mirl {

void FaviconService::forgetPrivateProfile(const Uuid&) {}

}  // namespace mirl
