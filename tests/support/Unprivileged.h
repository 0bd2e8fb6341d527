#pragma once

#include <filesystem>
#include <functional>

namespace mirl::test {

// Runs `body` as a user who, like anyone on a desktop, can neither read a file of mode 000 nor
// change another user's folder. Root can do both, so as root (as in CI) `owned` is given to the
// user "nobody" and `body` runs in a child process that becomes that user; any other user runs
// `body` right here. A failure inside `body` fails the calling test, never skips it.
void runUnprivileged(const std::filesystem::path& owned, const std::function<void()>& body);

// True when runUnprivileged uses a child process; the parent's memory is then not changed by
// `body`, so checks belong inside it.
bool runsUnprivilegedInChild();

}  // namespace mirl::test
