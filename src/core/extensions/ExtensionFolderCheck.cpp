#include "core/extensions/ExtensionFolderCheck.h"

#include <algorithm>
#include <optional>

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

// Whether `path` (resolved) lies inside `folder` (resolved).
bool isInside(const fs::path& path, const fs::path& folder) {
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && path != folder;
}

}  // namespace

fs::path followedExtensionLink(const fs::path& root, const fs::path& link, const fs::path& shared) {
    auto name = link.lexically_relative(root).string();
    std::error_code error;
    auto target = fs::canonical(link, error);
    if (error)
        throw PackageError("The link “" + name +
                           "” in the extension folder leads to nothing that can be read.");
    auto status = fs::status(target, error);
    if (error || !fs::is_regular_file(status))
        throw PackageError("The link “" + name + "” in the extension folder leads to " +
                           (fs::is_directory(status) ? "a folder" : "no regular file") +
                           "; only links to files are followed.");
    auto sharedRoot = fs::weakly_canonical(shared, error);
    if (!isInside(target, root) && (error || !isInside(target, sharedRoot)))
        throw PackageError("The link “" + name + "” in the extension folder leads outside it, to " +
                           target.string() + "; only files inside the folder or under " + shared.string() +
                           " are followed.");
    return target;
}

fs::path validateExtensionFolder(const fs::path& chosen, const fs::path& shared) {
    auto status = statusOf(chosen);
    if (status.type() == fs::file_type::not_found)
        throw FileAccessError(chosen, std::make_error_code(std::errc::no_such_file_or_directory));
    // The chosen folder may itself be a link, as Debian's packaged extensions are.
    std::error_code resolving;
    auto folder = fs::is_symlink(status) ? fs::canonical(chosen, resolving) : chosen;
    if (resolving) throw FileAccessError(chosen, resolving);
    status = statusOf(folder);
    if (!fs::is_directory(status))
        throw PackageError("Choose an unpacked extension folder or a CRX3 package.");
    folder = fs::canonical(folder, resolving);
    if (resolving) throw FileAccessError(chosen, resolving);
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

    // The walk never goes through a link: a link stands for the file it leads to, if it may.
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    if (error) throw FileAccessError(folder, error);
    std::size_t count = 0;
    std::uintmax_t total = 0;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) throw FileAccessError(walk->path(), error);
        auto itemStatus = walk->symlink_status(error);
        if (error) throw FileAccessError(walk->path(), error);
        std::optional<fs::path> linked;
        if (fs::is_symlink(itemStatus)) linked = followedExtensionLink(folder, walk->path(), shared);
        if (++count > maximumExtensionItems) throw PackageError("Too many extension files.");
        if (fs::is_directory(itemStatus)) continue;
        // A special file has no size a copy could rely on.
        std::uintmax_t size = linked                            ? fs::file_size(*linked, error)
                              : fs::is_regular_file(itemStatus) ? walk->file_size(error)
                                                                : static_cast<std::uintmax_t>(-1);
        if (error || size > maximumExtensionSize - total)
            throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
        total += size;
    }
    if (error) throw FileAccessError(folder, error);
    return folder;
}

}  // namespace mirl
