#include <gtest/gtest.h>

#include "core/web/LoadFailureRecovery.h"

using namespace mirl;

TEST(LoadFailureRecovery, OnlyALostNetworkConnectionRestartsTheWebProcessAndOnlyOnce) {
    using enum LoadFailureRecovery;
    struct Case {
        const char* domain;
        int code;
        bool repeatable;
        bool restartedAlready;
        LoadFailureRecovery expected;
    };
    const Case cases[] = {
        {"WebKitErrorDomain", 300, true, false, restartWebProcessAndLoadAgain},
        {"WebKitErrorDomain", 300, true, true, report},  // the new process failed too
        {"WebKitErrorDomain", 300, false, false, restartWebProcessAndReport},  // a post is not sent again
        {"WebKitErrorDomain", 300, false, true, report},
        {"WebKitErrorDomain", 301, true, false, report},
        {"WebKitErrorDomain", 102, true, false, report},
        {"WebKitNetworkError", 300, true, false, report},
        {"WebKitNetworkError", 302, true, false, report},  // cancelled
        {"WebKitPolicyError", 300, true, false, report},
        {"g-io-error-quark", 300, true, false, report},
        {"", 300, true, false, report},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadFailureRecovery({c.domain, c.code, c.repeatable, c.restartedAlready}), c.expected)
            << c.domain << " " << c.code << (c.repeatable ? "" : " post") << (c.restartedAlready ? " again" : "");
}
