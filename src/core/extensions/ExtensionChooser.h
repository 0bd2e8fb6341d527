#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mirl {

// What the extension chooser installs from once a button of it is pressed: "open" takes the path
// typed in its location field (absolute, from the home folder with "~", else in the folder it
// shows), else the row picked, else the folder it shows; "choose this folder" always takes the
// folder it shows, whatever row is picked. None when there is nothing to take.
enum class ExtensionChooserButton { open, chooseThisFolder };

std::optional<std::filesystem::path> extensionChooserPath(ExtensionChooserButton button,
                                                          std::string_view typed,
                                                          const std::optional<std::filesystem::path>& picked,
                                                          const std::optional<std::filesystem::path>& shown,
                                                          const std::filesystem::path& home);

}  // namespace mirl
