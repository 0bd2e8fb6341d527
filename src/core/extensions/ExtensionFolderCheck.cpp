#include "core/extensions/ExtensionFolderCheck.h"

#include "core/base/Text.h"
#include "core/extensions/FileAccessError.h"
#include "core/extensions/PackageError.h"

namespace mirl {

namespace fs = std::filesystem;

namespace {

fs::file_status statusOf(const fs::path& path) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found) throw FileAccessError(path, error);
    return status;
}

}  // namespace

void validateExtensionFolder(const fs::path& folder) {
    auto status = statusOf(folder);
    if (status.type() == fs::file_type::not_found)
        throw FileAccessError(folder, std::make_error_code(std::errc::no_such_file_or_directory));
    if (!fs::is_directory(status))
        throw PackageError("Choose an unpacked extension folder or a CRX3 package.");
    auto extension = asciiLowercased(folder.extension().string());
    if (extension == ".app" || extension == ".appex" || extension == ".safariextz")
        throw PackageError(
            "Safari extension apps can't be loaded directly. Install the Chrome Web Store version instead.");
    auto manifest = folder / "manifest.json";
    auto manifestStatus = statusOf(manifest);
    if (manifestStatus.type() == fs::file_type::not_found)
        throw PackageError("Choose the extension folder containing manifest.json, or a CRX3 package.");
    std::error_code error;
    auto manifestSize = fs::is_regular_file(manifestStatus) ? fs::file_size(manifest, error) : 0;
    if (!fs::is_regular_file(manifestStatus) || error || manifestSize > maximumManifestSize)
        throw PackageError("The extension manifest is invalid or exceeds 1 MB.");

    // The walk never follows a link: it stops at the first one.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) throw FileAccessError(folder, error);
    std::size_t count = 0;
    std::uintmax_t total = 0;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) throw FileAccessError(walk->path(), error);
        auto itemStatus = walk->symlink_status(error);
        if (error) throw FileAccessError(walk->path(), error);
        if (fs::is_symlink(itemStatus))
            throw FileAccessError(walk->path(), std::make_error_code(std::errc::permission_denied));
        if (++count > maximumExtensionItems) throw PackageError("Too many extension files.");
        if (fs::is_directory(itemStatus)) continue;
        // A special file has no size a copy could rely on.
        std::uintmax_t size =
            fs::is_regular_file(itemStatus) ? walk->file_size(error) : static_cast<std::uintmax_t>(-1);
        if (error || size > maximumExtensionSize - total)
            throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
        total += size;
    }
    if (error) throw FileAccessError(folder, error);
}

}  // namespace mirl
