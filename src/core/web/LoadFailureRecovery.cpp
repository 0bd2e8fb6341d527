/*
 * Tests the restart mark and the exact domain and code first, so the repeatable flag counts only
 * for a first internal error.
 */
#include "core/web/LoadFailureRecovery.h"

namespace mirl {

LoadFailureRecovery loadFailureRecovery(const FailedLoad& load) {
    if (load.restartedAlready || load.errorDomain != engineInternalErrorDomain ||
        load.errorCode != engineInternalErrorCode)
        return LoadFailureRecovery::report;
    return load.repeatable ? LoadFailureRecovery::restartWebProcessAndLoadAgain
                           : LoadFailureRecovery::restartWebProcessAndReport;
}

}  // namespace mirl
