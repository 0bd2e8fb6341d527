#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace mirl::test {

// The running processes this process started, directly or through others (the engine's web
// processes run under a sandbox launcher), whose name begins with `prefix` (the kernel keeps 15
// characters of a name).
std::vector<pid_t> descendantProcessesNamed(const std::string& prefix);

// The sockets a process holds, as their links in /proc/PID/fd read ("socket:[4242]"); 0 is this
// process.
std::set<std::string> heldSockets(pid_t pid = 0);
// The sockets of this machine's TCP listeners and connections whose local port is `port`: a
// loopback server's own.
std::set<std::string> socketsOnLocalPort(int port);
// The sockets both this process and `pid` hold, but for those of the servers on `ports`.
std::set<std::string> sharedSockets(pid_t pid, const std::set<int>& ports);

// A child that inherits every descriptor that isn't closed on exec, as the engine's web processes
// do, and waits until the holder goes.
class InheritingChild {
public:
    InheritingChild();
    ~InheritingChild();
    InheritingChild(const InheritingChild&) = delete;
    InheritingChild& operator=(const InheritingChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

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
