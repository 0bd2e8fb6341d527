/*
 * Works out where the program's parts lie from the place of its executable. An executable inside
 * the build tree gets the build's absolute folders; any other gets folders relative to its own.
 * The result is computed once and kept for the life of the process.
 */
#include "core/base/ProgramFolders.h"

#include <algorithm>

namespace mirl {

namespace {

bool programFolderContains(const std::filesystem::path& folder, const std::filesystem::path& path) {
    // An empty folder would otherwise match every path; buildTree is empty when it could not be
    // resolved.
    if (folder.empty()) return false;
    // Compares whole components, so "/src/build" does not contain "/src/build2/mirl".
    auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return mismatch.first == folder.end();
}

std::filesystem::path resolvedProgramPath(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    return error ? std::filesystem::path() : resolved;
}

}  // namespace

ProgramFolders programFoldersFor(const std::filesystem::path& executable, const ProgramLayouts& layouts) {
    if (programFolderContains(layouts.buildTree, executable)) {
        ProgramFolders built = layouts.built;
        built.buildTree = true;
        return built;
    }
    const auto bin = executable.parent_path();
    auto beside = [&bin](const std::filesystem::path& relative) {
        // From "/opt/bin", "../lib/mirl/modules" becomes "/opt/lib/mirl/modules".
        return (bin / relative).lexically_normal();
    };
    return {beside(layouts.installed.modules), beside(layouts.installed.webProcessExtensions),
            beside(layouts.installed.contentRules), false};
}

const ProgramLayouts& builtProgramLayouts() {
    static const ProgramLayouts layouts{
        resolvedProgramPath(MIRL_BUILD_TREE),
        {MIRL_BUILD_MODULES_DIR, MIRL_BUILD_WEB_PROCESS_EXTENSIONS_DIR, MIRL_BUILD_CONTENT_RULES_DIR, true},
        {MIRL_INSTALLED_MODULES_DIR, MIRL_INSTALLED_WEB_PROCESS_EXTENSIONS_DIR,
         MIRL_INSTALLED_CONTENT_RULES_DIR, false},
    };
    return layouts;
}

const ProgramFolders& runningProgramFolders() {
    static const ProgramFolders folders = [] {
        auto executable = resolvedProgramPath("/proc/self/exe");
        // Without /proc nothing tells where the program lies: the folders of the prefix it was built for.
        if (executable.empty()) executable = std::filesystem::path(MIRL_INSTALL_PREFIX) / "bin" / "mirl";
        return programFoldersFor(executable, builtProgramLayouts());
    }();
    return folders;
}

bool runsFromBuildTree() { return runningProgramFolders().buildTree; }

bool needsWebSandboxPath(const std::filesystem::path& folder) {
    // Normalizing first keeps "/usr/../opt" from passing as part of /usr. Relative and empty paths
    // return true.
    auto normal = folder.lexically_normal();
    auto part = normal.begin();
    if (part == normal.end() || *part != "/") return true;
    ++part;
    return part == normal.end() || *part != "usr";
}

}  // namespace mirl
