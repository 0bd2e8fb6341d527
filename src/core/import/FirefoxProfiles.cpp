#include "core/import/FirefoxProfiles.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/base/Text.h"

namespace mirl {

namespace {

struct IniProfile {
    std::optional<std::string> path;
    std::string name;
    bool relative = true;
};

std::string_view trimmedLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

void addFolder(const IniProfile& profile, const std::filesystem::path& base,
               std::vector<FirefoxProfile>& out) {
    if (!profile.path || profile.path->empty()) return;
    std::filesystem::path folder;
    if (profile.relative) {
        auto relative = std::filesystem::path(*profile.path).lexically_normal();
        if (relative.is_absolute() || relative.empty() || *relative.begin() == "..") return;
        folder = base / relative;
    } else {
        folder = std::filesystem::path(*profile.path).lexically_normal();
        if (!folder.is_absolute()) return;
    }
    if (std::none_of(out.begin(), out.end(),
                     [&](const FirefoxProfile& known) { return known.folder == folder; }))
        out.push_back({std::move(folder), profile.name});
}

}  // namespace

std::vector<std::filesystem::path> firefoxProfileFolders(std::string_view ini,
                                                         const std::filesystem::path& base) {
    std::vector<std::filesystem::path> folders;
    for (auto& profile : firefoxProfiles(ini, base)) folders.push_back(std::move(profile.folder));
    return folders;
}

std::vector<FirefoxProfile> firefoxProfiles(std::string_view ini, const std::filesystem::path& base) {
    std::vector<FirefoxProfile> folders;
    std::optional<IniProfile> section;
    while (!ini.empty()) {
        auto end = ini.find('\n');
        auto line = trimmedLine(ini.substr(0, end));
        ini = end == std::string_view::npos ? std::string_view() : ini.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            if (section) addFolder(*section, base, folders);
            section.reset();
            if (line.back() == ']' && line.substr(1).starts_with("Profile")) section.emplace();
            continue;
        }
        auto equals = line.find('=');
        if (!section || equals == std::string_view::npos) continue;
        auto key = trimmedLine(line.substr(0, equals));
        auto value = trimmedLine(line.substr(equals + 1));
        if (key == "Path")
            section->path = std::string(value);
        else if (key == "Name")
            section->name = std::string(value);
        else if (key == "IsRelative")
            section->relative = value != "0";
    }
    if (section) addFolder(*section, base, folders);
    return folders;
}

}  // namespace mirl
