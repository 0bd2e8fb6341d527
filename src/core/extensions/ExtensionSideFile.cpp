#include "core/extensions/ExtensionSideFile.h"

#include "core/base/AtomicFile.h"

namespace mirl {

void setSideFileAside(const std::filesystem::path& file, const std::string& what,
                      const std::exception& reason, const SideFileProblem& problem) {
    auto kept = moveAside(file, file.stem().string() + "-unreadable-", ".json");
    // The whole path: each extension keeps its files in a folder of its own.
    if (problem) problem(unreadableFileText(what, kept.string(), reason.what()));
}

}  // namespace mirl
