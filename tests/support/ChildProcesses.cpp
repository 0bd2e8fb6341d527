/*
 * Finds related processes and their sockets by reading /proc, and starts or freezes children for
 * tests about inherited descriptors and slow web processes. sharedSockets() combines the two
 * socket listings, and StalledWebProcesses acts on what the process search returns. The listings
 * are snapshots: processes and descriptors can vanish while they are read, so a process without a
 * readable name or a link that can't be read is left out.
 */
#include "support/ChildProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

extern char** environ;

namespace mirl::test {

std::vector<pid_t> descendantProcessesNamed(const std::string& prefix) {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        std::ifstream status(entry.path() / "status");
        bool zombie = false;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("Name:\t", 0) == 0) names[pid] = line.substr(6);
            if (line.rfind("State:\tZ", 0) == 0) zombie = true;
            if (line.rfind("PPid:\t", 0) == 0) parents[pid] = std::stoi(line.substr(6));
        }
        // Name comes before State in the file, so the name is dropped after the loop. A zombie has
        // exited and only waits to be reaped.
        if (zombie) names.erase(pid);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, name] : names) {
        if (name.rfind(prefix, 0) != 0) continue;
        std::set<pid_t> seen;
        // Walks up the parents until this process or pid 1. An unknown parent reads as 0 and ends
        // the walk, and seen stops it if pids reused during the scan form a cycle.
        for (pid_t up = parents[pid]; up > 1 && seen.insert(up).second; up = parents[up])
            if (up == ::getpid()) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

std::set<std::string> heldSockets(pid_t pid) {
    std::set<std::string> sockets;
    const std::filesystem::path folder = "/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/fd";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code unreadable;
        const auto target = std::filesystem::read_symlink(entry.path(), unreadable).string();
        if (!unreadable && target.rfind("socket:[", 0) == 0) sockets.insert(target);
    }
    return sockets;
}

std::set<std::string> socketsOnLocalPort(int port) {
    std::set<std::string> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream lines(table);
        std::string line;
        std::getline(lines, line);  // the column names
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos || inode.empty()) continue;
            // The port is hexadecimal: 0100007F:1F90 leaves 1F90, which is 8080.
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                sockets.insert("socket:[" + inode + "]");
        }
    }
    return sockets;
}

std::set<std::string> sharedSockets(pid_t pid, const std::set<int>& ports) {
    std::set<std::string> servers;
    for (int port : ports) servers.merge(socketsOnLocalPort(port));
    const std::set<std::string> own = heldSockets();
    std::set<std::string> shared;
    for (const auto& socket : heldSockets(pid))
        if (own.contains(socket) && !servers.contains(socket)) shared.insert(socket);
    return shared;
}

InheritingChild::InheritingChild() {
    int ends[2];
    // The write end must not reach cat, which would otherwise hold its own input open and never
    // see it end. The copy that dup2 makes on descriptor 0 loses the close-on-exec flag, so the
    // read end does get through.
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    char cat[] = "cat";
    char* arguments[] = {cat, nullptr};
    if (posix_spawnp(&pid_, "cat", &actions, nullptr, arguments, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    input_ = ends[1];
}

InheritingChild::~InheritingChild() {
    // Closing the write end gives cat the end of its input, so it exits; waiting first would hang.
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

StalledWebProcesses::StalledWebProcesses() {
    // The full name has 16 characters, so the kernel's 15 leave out the last s.
    for (pid_t pid : descendantProcessesNamed("WebKitWebProces"))
        if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
}

StalledWebProcesses::~StalledWebProcesses() {
    for (pid_t pid : stopped_) ::kill(pid, SIGCONT);
}

}  // namespace mirl::test
