#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mirl::test {

// The running processes this process started, directly or through others (the engine's web
// processes run under a sandbox launcher), whose name begins with `prefix` (the kernel keeps 15
// characters of a name).
std::vector<pid_t> descendantProcessesNamed(const std::string& prefix);

// Holds this program's web processes still, as a busy machine does now and then; they go on when
// the holder goes.
class StalledWebProcesses {
public:
    StalledWebProcesses();
    ~StalledWebProcesses();
    StalledWebProcesses(const StalledWebProcesses&) = delete;
    StalledWebProcesses& operator=(const StalledWebProcesses&) = delete;

    bool any() const { return !stopped_.empty(); }

private:
    std::vector<pid_t> stopped_;
};

}  // namespace mirl::test
