#pragma once

#include <functional>

namespace mirl::test {

// Runs the default GLib main context until `done` holds. Gives up after `limitSeconds` of
// real time, so a broken test fails instead of hanging; it never waits once `done` holds, so
// the limit is generous: a busy machine may take long to start a web process.
bool runMainLoopUntil(const std::function<bool()>& done, double limitSeconds = 180);

}  // namespace mirl::test
