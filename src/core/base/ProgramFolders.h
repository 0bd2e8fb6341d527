#pragma once

#include <filesystem>

namespace mirl {

// Where the program's own parts lie: its feature modules, the web-process extension and the
// content rule lists compiled when it was built.
struct ProgramFolders {
    std::filesystem::path modules;
    std::filesystem::path webProcessExtensions;
    std::filesystem::path contentRules;
    // The parts are the build tree's own.
    bool buildTree = false;

    bool operator==(const ProgramFolders&) const = default;
};

// The two layouts a program may sit in.
struct ProgramLayouts {
    // The build tree and its folders (absolute): used only by programs inside it.
    std::filesystem::path buildTree;
    ProgramFolders built;
    // An installed copy's folders, relative to the folder of its executable ("../lib/mirl/modules"), so
    // that a copy installed under any prefix, or moved after its install, finds its own parts.
    ProgramFolders installed;
};

// The folders of the program whose executable is `executable` (absolute, links resolved).
ProgramFolders programFoldersFor(const std::filesystem::path& executable, const ProgramLayouts& layouts);

// The layouts this build fixed.
const ProgramLayouts& builtProgramLayouts();

// The running program's folders, found from its executable at the first call (main makes that call
// at start, before an installed update may take the executable's folder).
const ProgramFolders& runningProgramFolders();

// Whether the running program is one of this build tree's (the program, a test or a bench).
bool runsFromBuildTree();

// Whether a folder of the program must be added to the web process's sandbox to be seen there:
// the sandbox shows the system's /usr, and nothing else of the file system.
bool needsWebSandboxPath(const std::filesystem::path& folder);

}  // namespace mirl
