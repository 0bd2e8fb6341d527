#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// The file name a server proposes, fit to show and to propose in the save dialog: only its
// last path component, without control characters and the marks that reorder text (which can
// make "harmless" U+202E "fdp.exe" read as something else); an empty, "." or ".." name becomes
// "download". A name longer than a file system holds is shortened to `longestFileName` bytes,
// keeping its extension and whole UTF-8 characters.
constexpr std::size_t longestFileName = 255;
std::string downloadFileName(std::string_view suggested);

// The name the print dialog proposes for a page printed to a file: the page's title (else its
// host, else "page") as one file name, without path separators, hidden marks or a leading dot,
// at most 200 bytes, with ".pdf" after it.
std::string printFileName(std::string_view title, std::string_view host);

// The site key of a download's address: a blob address counts as the address inside it; none
// for anything but http and https addresses with a host.
std::optional<std::string> downloadOrigin(const std::optional<std::string>& address);

// The texts of the question whether a site may download: the message, the informative text
// and the buttons in order ("allow downloads", "don’t allow", "not now", Escape answering the
// last).
struct DownloadPermissionAlert {
    std::string message;
    std::string informativeText;
    static constexpr const char* allowButton = "allow downloads";
    static constexpr const char* blockButton = "don’t allow";
    static constexpr const char* laterButton = "not now";
    bool operator==(const DownloadPermissionAlert&) const = default;
};
DownloadPermissionAlert downloadPermissionAlert(const std::optional<std::string>& origin, const std::string& name,
                                                bool privateProfile);

// Content types that run something when "opened": a desktop entry, a program, a library, an
// AppImage. A finished download of such a type is shown in the file manager instead.
bool opensAsProgram(std::string_view contentType);

}  // namespace mirl
