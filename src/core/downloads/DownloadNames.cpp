/*
 * Turns text from servers, pages and addresses into file names, site keys and question texts. Both
 * name builders read their input one Unicode scalar at a time and drop control and direction
 * marks, so the result holds whole characters only. They always return a usable name, falling back
 * to a fixed word when nothing is left. The functions share no state and can be called in any
 * order.
 */
#include "core/downloads/DownloadNames.h"

#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// Covers the control characters (below 0x20 and 0x7F to 0x9F) and the Unicode marks, embeddings,
// overrides and isolates that change text direction.
bool isHiddenScalar(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The longest extension kept whole when a name is shortened; a longer "extension" is part of
// the name.
constexpr std::size_t longestKeptExtension = 32;

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 character.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    // The byte at end is the first one cut off. If it continues a character, the cut moves back to
    // that character's start: "aé" is 61 C3 A9, so a limit of 2 steps back to 1 and gives "a".
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// A name the file system can hold: at most `longestFileName` bytes, keeping the extension.
std::string fittedFileName(std::string name) {
    if (name.size() <= longestFileName) return name;
    // Stays empty when the last dot comes first in the name or the part from the dot on exceeds 32
    // bytes. A 300-byte name ending in ".pdf" keeps those 4 bytes and cuts the stem to 251, which
    // makes 255.
    std::string extension;
    if (auto dot = name.rfind('.');
        dot != std::string::npos && dot > 0 && name.size() - dot <= longestKeptExtension)
        extension = name.substr(dot);
    std::string stem(utf8Prefix(std::string_view(name).substr(0, name.size() - extension.size()),
                                longestFileName - extension.size()));
    // A stem that ended in spaces or dots would leave a name that reads oddly or hides its extension.
    while (!stem.empty() && (stem.back() == ' ' || stem.back() == '.')) stem.pop_back();
    // Nothing but spaces and dots stood before the extension, so the whole name is simply cut.
    if (stem.empty()) return std::string(utf8Prefix(name, longestFileName));
    return stem + extension;
}

}  // namespace

std::string downloadFileName(std::string_view suggested) {
    // The last path component, as a path reads it: trailing separators don't count.
    while (!suggested.empty() && suggested.back() == '/') suggested.remove_suffix(1);
    // With trailing slashes gone, "a/b/" gives "b".
    if (auto slash = suggested.rfind('/'); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (std::size_t i = 0; i < suggested.size();) {
        char32_t c = nextScalar(suggested, i);
        if (!isHiddenScalar(c)) appendUtf8(name, c);
    }
    // Tested after the filtering, since a name made only of hidden characters is empty by now.
    if (name.empty() || name == "." || name == "..") return "download";
    return fittedFileName(std::move(name));
}

std::string printFileName(std::string_view title, std::string_view host) {
    constexpr std::size_t longest = 200;
    auto fit = [&](std::string_view text) {
        std::string name;
        bool space = false;
        for (std::size_t i = 0; i < text.size();) {
            char32_t c = nextScalar(text, i);
            // Runs of blanks read as one; a separator would make the title a path.
            if (c == ' ' || c == '\t') {
                // A blank is only remembered and written with the next visible character, so none
                // ends up at the start or end. The title " .a/b  c" becomes "a-b c".
                space = !name.empty();
                continue;
            }
            if (isHiddenScalar(c)) continue;
            if (c == '/') c = '-';
            std::string piece = space ? " " : "";
            appendUtf8(piece, c);
            if (name.empty() && c == '.') continue;
            // The blank and its character are added together or not at all, so the limit can't
            // split a character. The limit leaves out ".pdf", so the full name can reach 204
            // bytes.
            if (name.size() + piece.size() > longest) break;
            name += piece;
            space = false;
        }
        return name;
    };
    std::string name = fit(title);
    if (name.empty()) name = fit(host);
    if (name.empty()) name = "page";
    return name + ".pdf";
}

std::optional<std::string> downloadOrigin(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    auto url = Url::parse(*address);
    if (!url) return std::nullopt;
    if (url->scheme() && asciiLowercased(*url->scheme()) == "blob") {
        if (address->size() < 5) return std::nullopt;
        return siteOriginKey(Url::parse(std::string_view(*address).substr(5)));
    }
    return siteOriginKey(*url);
}

DownloadPermissionAlert downloadPermissionAlert(const std::optional<std::string>& origin, const std::string& name,
                                                bool privateProfile) {
    DownloadPermissionAlert alert;
    if (!origin) {
        alert.message = "allow this download?";
        alert.informativeText = name + ". mirl can’t identify the site, so this choice won’t be saved.";
        return alert;
    }
    std::string site = *origin;
    std::string lower = asciiLowercased(site);
    if (lower.starts_with("https://"))
        site.erase(0, 8);
    else if (lower.starts_with("http://"))
        site.erase(0, 7);
    alert.message = site + " wants to download " + name + ".";
    alert.informativeText = privateProfile ? "your choice applies only to this private session."
                                           : "mirl will remember your choice for this site in this profile. you can "
                                             "change it in website settings.";
    return alert;
}

bool opensAsProgram(std::string_view contentType) {
    // Types are compared whole, ignoring case, so a type with parameters after it doesn't match.
    std::string type = asciiLowercased(contentType);
    for (const char* program : {"application/x-desktop", "application/x-executable", "application/x-sharedlib",
                                "application/vnd.appimage", "application/x-pie-executable",
                                "application/x-appimage", "application/x-ms-dos-executable"})
        if (type == program) return true;
    return false;
}

}  // namespace mirl
