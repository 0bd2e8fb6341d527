#pragma once

#include <string_view>

namespace mirl {

// How the engine fails a load inside its content process by itself ("WebKit encountered an
// internal error"): it does so when that process has lost its connection to the network process,
// and from then on it fails every load the same way, reloads included.
inline constexpr std::string_view engineInternalErrorDomain = "WebKitErrorDomain";
inline constexpr int engineInternalErrorCode = 300;

// A main-frame load that failed.
struct FailedLoad {
    std::string_view errorDomain;
    int errorCode = 0;
    // A plain GET that may be sent again; a form post is not.
    bool repeatable = true;
    // This navigation was already loaded again on a new content process.
    bool restartedAlready = false;
};

enum class LoadFailureRecovery {
    report,                         // the load's error, shown as usual
    restartWebProcessAndReport,     // a new process for the next load; the error shown
    restartWebProcessAndLoadAgain,  // a new process, and the navigation goes on there
};

// What a page does with its main frame's failed load. A content process that lost its network is
// replaced and the address loaded again, once per navigation: should the load fail that way on
// the new process too, the failure is shown, never retried in a loop. A post is never sent twice;
// its process is replaced so that the user's next try can work.
LoadFailureRecovery loadFailureRecovery(const FailedLoad& load);

}  // namespace mirl
