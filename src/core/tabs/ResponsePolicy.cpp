/*
 * Chooses between showing a response, saving it and dropping it. Status and headers are looked at
 * first, and only if they settle nothing does the MIME type decide. The order matters, since the
 * first matching rule ends the search.
 */
#include "core/tabs/ResponsePolicy.h"

#include <array>
#include <string_view>

#include "core/base/Text.h"

namespace mirl {

namespace {

// Shown even when the engine says it can't show them itself.
constexpr std::array<std::string_view, 9> shownTypes{
    "text/html", "application/xhtml+xml", "text/plain", "application/pdf", "image/gif", "image/jpeg",
    "image/png", "image/svg+xml",         "image/webp",
};

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// `Attachment; filename=a` is cut to "Attachment" and matches without regard to case. In
// ";attachment" the empty first piece is skipped, but in " ;attachment" the first piece is a
// space: not empty, so it is trimmed, compared and found not to match.
bool isAttachment(std::string_view disposition) {
    // The first non-empty piece before a ";".
    while (!disposition.empty()) {
        auto end = disposition.find(';');
        std::string_view piece = disposition.substr(0, end);
        if (!piece.empty()) return asciiLowercased(trimmedSpacesAndTabs(piece)) == "attachment";
        if (end == std::string_view::npos) break;
        disposition.remove_prefix(end + 1);
    }
    return false;
}

NavigationPolicy mimeRule(const NavigationResponse& response) {
    // The engine's own ability to show the type comes first; the list below matters only when it
    // says no.
    if (!response.mimeType || response.mimeType->empty() || response.canShowMIMEType)
        return NavigationPolicy::allow;
    std::string type = asciiLowercased(*response.mimeType);
    for (auto shown : shownTypes)
        if (type == shown) return NavigationPolicy::allow;
    return response.mainFrame ? NavigationPolicy::download : NavigationPolicy::cancel;
}

}  // namespace

NavigationPolicy responsePolicy(const NavigationResponse& response) {
    // Without a status code the header rules are skipped and the type alone decides.
    if (response.statusCode) {
        int status = *response.statusCode;
        if (status >= 300 && status <= 399) return NavigationPolicy::allow;
        // Being ahead of the attachment test, a 204 with an attachment header is still allowed and
        // not saved.
        if (status == 204 || status == 205) return NavigationPolicy::allow;
        auto disposition = response.headers.find("content-disposition");
        if (disposition != response.headers.end() && isAttachment(disposition->second))
            return NavigationPolicy::download;
        // With no content-type header the response is allowed without consulting `mimeType`, even
        // if that field is filled.
        if (!response.headers.contains("content-type")) return NavigationPolicy::allow;
    }
    return mimeRule(response);
}

}  // namespace mirl
