#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app/MenuCommands.h"
#include "core/base/UrlValue.h"

namespace mirl {

class TopLevelDomains;
struct BrowserPreferences;

// What one argument of the command line asks for: an address to open in a tab, or a refusal
// to print. Only web addresses and searches open; a file of this computer never does.
struct CommandLineRequest {
    std::optional<Url> url;
    std::optional<std::string> refusal;
};

// `namesLocalFile`: the argument is the path of an existing file or folder, relative to the
// folder the command ran in.
CommandLineRequest commandLineRequest(std::string_view argument, bool namesLocalFile,
                                      const BrowserPreferences& preferences, const TopLevelDomains& domains);

// The launcher's actions as options: "--new-window" and "--new-private-window".
std::optional<MenuCommand> launcherCommand(std::string_view argument);

// The text of "mirl --help".
std::string commandLineUsage();

}  // namespace mirl
