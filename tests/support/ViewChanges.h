#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/MainLoop.h"

namespace mirl::test {

// One change a view's table test makes, and whether the view shows what it changes.
struct ViewChange {
    const char* name;
    std::function<void()> make;
    bool shown;
};

// Makes the changes one after another: right after each, the view has an update pending exactly
// when it shows what changed; then the loop runs until `settled` (by default, until nothing is
// pending) before the next.
inline void expectUpdatesFor(const std::vector<ViewChange>& changes, const std::function<bool()>& pending,
                             std::function<bool()> settled = {}) {
    if (!settled) settled = [&] { return runMainLoopUntil([&] { return !pending(); }, 10); };
    for (const auto& change : changes) {
        change.make();
        EXPECT_EQ(pending(), change.shown) << change.name;
        ASSERT_TRUE(settled()) << change.name;
    }
}

}  // namespace mirl::test
