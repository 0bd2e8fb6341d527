#pragma once

#include <functional>

namespace mirl::test {

// Runs the default GLib main context until `done` holds. Gives up after `limitSeconds` of
// real time, so a broken test fails instead of hanging; it never waits once `done` holds.
bool runMainLoopUntil(const std::function<bool()>& done, double limitSeconds = 30);

}  // namespace mirl::test
