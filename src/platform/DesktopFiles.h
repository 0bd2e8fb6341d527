#pragma once

#include <filesystem>
#include <string>

namespace mirl {

// What the desktop does with a saved file.

// Opens the file with the desktop's default application for its type.
void openWithDefaultApplication(const std::filesystem::path& file);
// Shows the file selected in the file manager (org.freedesktop.FileManager1), or, where no
// file manager answers, opens its folder.
void showInFileManager(const std::filesystem::path& file);
// The file's content type as the desktop tells it, from its name and its first bytes.
std::string fileContentType(const std::filesystem::path& file);
// The content type a file name suggests, without looking at any file ("application/pdf").
std::string contentTypeForName(const std::string& name);

}  // namespace mirl
