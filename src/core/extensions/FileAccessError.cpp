/*
 * Words a failed file operation for the user from the path's last component and the error code;
 * the exception's constructor calls it to fill its message.
 */
#include "core/extensions/FileAccessError.h"

namespace mirl {

std::string FileAccessError::text(const std::filesystem::path& path, std::error_code code) {
    std::string name = "The file “" + path.filename().string() + "” ";
    if (code == std::errc::no_such_file_or_directory)
        return name + "couldn’t be opened because there is no such file.";
    // A chain of too many symbolic links is worded as missing permission too. Codes outside these
    // groups reach the last sentence, which gives no reason.
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::too_many_symbolic_link_levels)
        return name + "couldn’t be opened because you don’t have permission to view it.";
    if (code == std::errc::file_too_large) return name + "couldn’t be opened because it’s too large.";
    if (code == std::errc::no_space_on_device)
        return name + "couldn’t be saved because there isn’t enough space.";
    return name + "couldn’t be opened.";
}

}  // namespace mirl
