/*
 * Decides whether an unpacked extension folder may be loaded, and resolves the links in it.
 * validateExtensionFolder resolves the chosen folder, checks its manifest and then walks the whole
 * tree through checkExtensionTree, which adds items and bytes to one shared count. At each link
 * the walk asks followedExtensionLink for the target and goes on there, handing it the stack of
 * folders it is inside of so that a loop is refused. The containment tests compare resolved paths,
 * so the folder has to be resolved before the walk starts.
 */
#include "core/extensions/ExtensionFolderCheck.h"

#include <algorithm>
#include <optional>

#include "core/base/Text.h"
#include "core/extensions/FileAccessError.h"
#include "core/extensions/PackageError.h"

namespace mirl {

namespace fs = std::filesystem;

namespace {

// Looks at the path itself without following a link. A missing path gives the type not_found
// instead of an exception, as callers word that error themselves.
fs::file_status statusOf(const fs::path& path) {
    std::error_code error;
    auto status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found) throw FileAccessError(path, error);
    return status;
}

// Whether `path` (resolved) lies inside `folder` (resolved).
bool isInside(const fs::path& path, const fs::path& folder) {
    // Compares component by component, so "/a/bc" isn't inside "/a/b" as a comparison of text
    // would have it. A folder isn't inside itself.
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && path != folder;
}

}  // namespace

fs::path followedExtensionLink(const fs::path& root, const fs::path& link,
                               const std::vector<fs::path>& walking, const fs::path& shared) {
    auto name = link.lexically_relative(root).string();
    // A link met in a linked folder lies outside the root, and its relative path would start with
    // "..", so the message gives its file name alone.
    if (name.empty() || name.starts_with("..")) name = link.filename().string();
    std::error_code error;
    // Follows a chain of links to its end, so the checks below judge the final target and not a
    // link on the way. A dangling link or a ring of links fails here.
    auto target = fs::canonical(link, error);
    if (error)
        throw PackageError("The link “" + name +
                           "” in the extension folder leads to nothing that can be read.");
    auto status = fs::status(target, error);
    bool folder = !error && fs::is_directory(status);
    if (error || (!fs::is_regular_file(status) && !folder))
        throw PackageError("The link “" + name +
                           "” in the extension folder leads to no regular file; only links to files and "
                           "folders are followed.");
    // A failure to resolve the shared folder matters only for a target outside the extension's
    // folder; links within it don't depend on it.
    auto sharedRoot = fs::weakly_canonical(shared, error);
    // A link to the extension's folder itself is one back into the walk.
    bool inside = isInside(target, root) || (folder && target == root);
    if (!inside && (error || !isInside(target, sharedRoot)))
        throw PackageError("The link “" + name + "” in the extension folder leads outside it, to " +
                           target.string() + "; only files and folders inside the folder or under " +
                           shared.string() + " are followed.");
    if (folder) {
        // With the walk in root/a, a link to root/a or to root would come round to itself and is
        // refused, while one to root/b is followed. The root is tested on its own as `walking` may
        // be empty.
        auto holds = [&](const fs::path& walked) { return walked == target || isInside(walked, target); };
        if (holds(root) || std::any_of(walking.begin(), walking.end(), holds))
            throw PackageError("The link “" + name +
                               "” in the extension folder leads back to a folder holding it.");
    }
    return target;
}

namespace {

// One count goes by reference through the whole recursion, so the limits hold for the tree and not
// for each folder.
struct FolderCount {
    std::size_t items = 0;
    std::uintmax_t bytes = 0;
};

// Counts and sizes the items of `from` (resolved), following the links it may.
void checkExtensionTree(const fs::path& root, const fs::path& from, std::vector<fs::path>& walking,
                        const fs::path& shared, FolderCount& count) {
    std::error_code error;
    fs::directory_iterator walk(from, fs::directory_options::none, error);
    if (error) throw FileAccessError(from, error);
    // A stack of the folders being walked: popped at the end, so a folder already left may be
    // linked again, and its items then count again.
    walking.push_back(from);
    for (auto end = fs::directory_iterator(); walk != end; walk.increment(error)) {
        if (error) throw FileAccessError(walk->path(), error);
        auto itemStatus = walk->symlink_status(error);
        if (error) throw FileAccessError(walk->path(), error);
        std::optional<fs::path> linked;
        if (fs::is_symlink(itemStatus)) linked = followedExtensionLink(root, walk->path(), walking, shared);
        // Folders and links count as items too, and the count comes before the descent. Item
        // 20,000 still passes, the next one throws.
        if (++count.items > maximumExtensionItems) throw PackageError("Too many extension files.");
        if (linked ? fs::is_directory(*linked) : fs::is_directory(itemStatus)) {
            checkExtensionTree(root, linked ? *linked : walk->path(), walking, shared, count);
            continue;
        }
        // A special file has no size a copy could rely on.
        std::uintmax_t size = linked                            ? fs::file_size(*linked, error)
                              : fs::is_regular_file(itemStatus) ? walk->file_size(error)
                                                                : static_cast<std::uintmax_t>(-1);
        // Subtracting from the limit avoids a sum that could overflow; count.bytes never exceeds
        // the limit, so the difference can't wrap. With 999,999,990 bytes counted, a file of 11
        // bytes is refused. The -1 of a special file becomes the largest value and is refused as
        // well.
        if (error || size > maximumExtensionSize - count.bytes)
            throw PackageError("This extension exceeds mirl's 1 GB extracted size limit.");
        count.bytes += size;
    }
    // A step that fails can end the loop, which would otherwise pass for the end of the folder.
    if (error) throw FileAccessError(from, error);
    walking.pop_back();
}

}  // namespace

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
    // Resolves links among the parent folders too, which a chosen path that is no link itself may
    // still have.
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
    // statusOf doesn't follow links, so a manifest.json that is a link is no regular file here and
    // is refused below.
    auto manifestSize = fs::is_regular_file(manifestStatus) ? fs::file_size(manifest, error) : 0;
    if (!fs::is_regular_file(manifestStatus) || error || manifestSize > maximumManifestSize)
        throw PackageError("The extension manifest is invalid or exceeds 1 MB.");

    // A link stands for the file or folder it leads to, if it may.
    std::vector<fs::path> walking;
    FolderCount count;
    checkExtensionTree(folder, folder, walking, shared, count);
    return folder;
}

}  // namespace mirl
