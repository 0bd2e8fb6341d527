#include "support/ChildProcesses.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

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
        if (zombie) names.erase(pid);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, name] : names) {
        if (name.rfind(prefix, 0) != 0) continue;
        std::set<pid_t> seen;
        for (pid_t up = parents[pid]; up > 1 && seen.insert(up).second; up = parents[up])
            if (up == ::getpid()) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

StalledWebProcesses::StalledWebProcesses() {
    for (pid_t pid : descendantProcessesNamed("WebKitWebProces"))
        if (::kill(pid, SIGSTOP) == 0) stopped_.push_back(pid);
}

StalledWebProcesses::~StalledWebProcesses() {
    for (pid_t pid : stopped_) ::kill(pid, SIGCONT);
}

}  // namespace mirl::test
