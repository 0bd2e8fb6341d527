#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace mirl {

// The desktop refused to make mirl its web browser; the message says why.
struct DefaultBrowserError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr const char* desktopFileName = "app.quorvel.mirl.desktop";

// The desktop file with every Exec line starting `program` (quoted as desktop files quote).
std::string desktopFileFor(const std::string& templateText, const std::string& program);

// Writes the desktop file into `dataHome`/applications unless it already holds that text.
void installDesktopFile(const std::filesystem::path& dataHome, const std::string& text);

// Writes the program's icon (SVG) where the desktop's hicolor theme finds it in `dataHome`,
// unless it is already there.
void installAppIcon(const std::filesystem::path& dataHome, const std::string& svg);

// Makes the installed desktop file the handler of https and then http links. The first refusal
// is thrown and the scheme after it is not tried.
void makeDefaultBrowser(const std::string& desktopID = desktopFileName);

}  // namespace mirl
