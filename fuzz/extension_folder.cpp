// A folder chosen as an unpacked extension, built from the input: folders, files, links and
// named pipes at paths it gives. The check accepts only a folder with a manifest whose links lead
// to files or folders inside it or among the system's shared files, and refuses everything else
// with its own errors.
#include <sys/stat.h>

#include "FuzzSupport.h"
#include "core/extensions/ExtensionFolderCheck.h"
#include "core/extensions/FileAccessError.h"
#include "core/extensions/PackageError.h"

using namespace mirl;

namespace {

// The path of a line, kept inside the folder: empty, "." and ".." parts are dropped.
std::filesystem::path inside(std::string_view text) {
    std::filesystem::path path;
    while (!text.empty()) {
        auto slash = text.find('/');
        auto part = text.substr(0, slash);
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos)
            continue;
        path /= std::string(part);
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    const auto& scratch = fuzz::scratchFolder();
    std::filesystem::remove_all(scratch);
    auto root = scratch / "extension";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(scratch / "outside");
    // Each line: a kind ('d' folder, 'f' file, 'l' link, 'p' named pipe), a path, and for a
    // file a tab and its content.
    int items = 0;
    while (!input.empty() && items++ < 64) {
        auto end = input.find('\n');
        auto line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        if (line.size() < 2) continue;
        char kind = line[0];
        auto rest = line.substr(1);
        auto tab = rest.find('\t');
        auto path = root / inside(rest.substr(0, tab));
        std::string content =
            tab == std::string_view::npos ? std::string() : std::string(rest.substr(tab + 1));
        std::error_code error;
        std::filesystem::create_directories(path.parent_path(), error);
        if (error || std::filesystem::exists(std::filesystem::symlink_status(path))) continue;
        if (kind == 'd') {
            std::filesystem::create_directory(path, error);
        } else if (kind == 'f') {
            try {
                writeFileAtomically(path, content, 0600);
            } catch (const FileError&) {
            }
        } else if (kind == 'l') {
            std::filesystem::create_symlink(
                content.empty() ? scratch / "outside" : std::filesystem::path(content), path, error);
        } else if (kind == 'p') {
            ::mkfifo(path.c_str(), 0600);
        }
    }
    try {
        validateExtensionFolder(root);
    } catch (const PackageError&) {
        return 0;
    } catch (const FileAccessError&) {
        return 0;
    }
    // Accepted: a folder of folders, files and links to files or folders inside it or among the
    // system's shared files, with its manifest.
    fuzz::require(std::filesystem::is_regular_file(std::filesystem::symlink_status(root / "manifest.json")));
    auto resolved = std::filesystem::canonical(root);
    auto within = [](const std::filesystem::path& path, const std::filesystem::path& folder) {
        auto relative = path.lexically_relative(folder);
        return !relative.empty() && *relative.begin() != "..";
    };
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        auto status = std::filesystem::symlink_status(entry.path());
        if (std::filesystem::is_symlink(status)) {
            auto target = std::filesystem::canonical(entry.path());
            fuzz::require(std::filesystem::is_regular_file(target) || std::filesystem::is_directory(target));
            fuzz::require(within(target, resolved) || within(target, systemSharedFiles));
            continue;
        }
        fuzz::require(std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status));
    }
    return 0;
}
