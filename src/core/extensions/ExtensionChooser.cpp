/*
 * Works on the text of the paths alone and never looks at the disk, so the result may name
 * something that doesn't exist.
 */
#include "core/extensions/ExtensionChooser.h"

#include <string>

namespace mirl {

namespace fs = std::filesystem;

std::optional<fs::path> extensionChooserPath(ExtensionChooserButton button, std::string_view typed,
                                             const std::optional<fs::path>& picked,
                                             const std::optional<fs::path>& shown, const fs::path& home) {
    // An empty path counts as none.
    auto nonEmpty = [](const std::optional<fs::path>& path) {
        return path && !path->empty() ? path : std::nullopt;
    };
    if (button == ExtensionChooserButton::chooseThisFolder) return nonEmpty(shown);
    // Spaces around a typed path are no part of it.
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t' || typed.back() == '\n'))
        typed.remove_suffix(1);
    if (!typed.empty()) {
        std::string text(typed);
        // Only a bare "~" or a leading "~/" means the home folder; "~name" is read as a relative
        // path.
        if (text == "~" || text.starts_with("~/")) {
            if (home.empty()) return std::nullopt;
            // Taking substr(2) of "~" would throw, as its length is 1.
            if (text.size() <= 2) return home.lexically_normal();
            return (home / text.substr(2)).lexically_normal();
        }
        fs::path path(text);
        if (path.is_absolute()) return path.lexically_normal();
        // A relative path without a shown folder gives none, even when a row is picked.
        if (!nonEmpty(shown)) return std::nullopt;
        return (*shown / path).lexically_normal();
    }
    if (auto row = nonEmpty(picked)) return row;
    return nonEmpty(shown);
}

}  // namespace mirl
