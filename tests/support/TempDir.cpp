#include "support/TempDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace mirl::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "mirl-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("couldn’t create a temporary folder");
    path_ = templ;
}

namespace {

void removeFolder(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

// Folders that held a web engine's data go when the program ends: the engine can still start a
// web process for a store of the test that just ended, and its sandbox launcher aborts the whole
// program when a folder it was told to mount has vanished meanwhile.
struct FoldersLeftForTheEnd {
    std::vector<std::filesystem::path> paths;
    ~FoldersLeftForTheEnd() {
        for (const auto& path : paths) removeFolder(path);
    }
};

FoldersLeftForTheEnd& foldersLeftForTheEnd() {
    static FoldersLeftForTheEnd folders;
    return folders;
}

bool holdsWebsiteData(const std::filesystem::path& path) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == "WebsiteData") return true;
    return false;
}

// A test's child process ends without running the program's ending.
const pid_t programProcess = getpid();

}  // namespace

TempDir::~TempDir() {
    if (getpid() == programProcess && holdsWebsiteData(path_))
        foldersLeftForTheEnd().paths.push_back(path_);
    else
        removeFolder(path_);
}

}  // namespace mirl::test
