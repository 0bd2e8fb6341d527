#include "core/sidebar/AddressLabelText.h"

#include <unicode/uchar.h>

#include "core/base/Text.h"
#include "core/omnibar/AddressRules.h"
#include "core/sites/PublicSuffix.h"

namespace mirl {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters that would hide, fake or reorder what the reader sees.
bool staysEncoded(char32_t c) {
    if (c == U' ') return false;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
            return true;
        default:
            break;
    }
    // Fillers and variation selectors draw nothing.
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_BIDI_CONTROL) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_VARIATION_SELECTOR);
}

}  // namespace

std::string displayDecodedPath(std::string_view path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        if (path[i] != '%') {
            out += path[i++];
            continue;
        }
        // Gather the escapes of one UTF-8 sequence.
        std::string bytes;
        std::size_t j = i, need = 0;
        while (j + 2 < path.size() && path[j] == '%' && hexValue(path[j + 1]) >= 0 &&
               hexValue(path[j + 2]) >= 0) {
            auto byte = static_cast<unsigned char>(hexValue(path[j + 1]) * 16 + hexValue(path[j + 2]));
            if (bytes.empty()) {
                need = byte < 0x80         ? 1
                       : (byte >> 5) == 6  ? 2
                       : (byte >> 4) == 14 ? 3
                       : (byte >> 3) == 30 ? 4
                                           : 0;
                if (need == 0) break;
            } else if ((byte & 0xC0) != 0x80) {
                break;
            }
            bytes += static_cast<char>(byte);
            j += 3;
            if (bytes.size() == need) break;
        }
        if (need == 0 || bytes.size() != need || !isValidUtf8(bytes)) {
            // Not a whole character: shown as written.
            std::size_t end = bytes.empty() ? i + 1 : j;
            out.append(path.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t k = 0;
        char32_t scalar = nextScalar(bytes, k);
        if (staysEncoded(scalar))
            out.append(path.substr(i, j - i));
        else
            out += bytes;
        i = j;
    }
    return out;
}

std::string registrableDomainOfHost(std::string_view host) {
    return registrableDomain(host, publicSuffixRules());
}

std::vector<AddressRun> addressLabelRuns(const std::optional<Url>& url, const std::string& fallback,
                                         const std::optional<std::string>& pageTitle,
                                         std::string (*domainOf)(std::string_view host)) {
    if (auto query = googleSearchQuery(url)) return {{*query, AddressRunStyle::query}};
    if (!url || !url->host() || url->host()->empty()) return {{fallback, AddressRunStyle::dim}};

    const std::string& host = *url->host();
    std::string domain = domainOf(host);
    std::string subdomain;
    if (host.size() >= domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0)
        subdomain = host.substr(0, host.size() - domain.size());

    std::string scheme;
    if (!url->scheme())
        scheme = "mirl://";
    else if (auto lower = asciiLowercased(*url->scheme()); lower != "https" && lower != "http")
        scheme = *url->scheme() + "://";
    std::string port = url->port() ? ":" + std::to_string(*url->port()) : "";

    std::string path = displayDecodedPath(url->path());
    std::string title;
    std::string rest;
    if (pageTitle) {
        if (!url->path().ends_with('/')) {
            auto slash = path.rfind('/');
            path = slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        auto trimmed = trimmedWhitespaceAndNewlines(*pageTitle);
        if (!trimmed.empty()) title = " \u2014 " + std::string(trimmed);
    }
    while (!path.empty() && path.back() == '/') path.pop_back();
    rest = port + path;
    if (!pageTitle) {
        if (url->query()) rest += "?" + *url->query();
        if (url->fragment()) rest += "#" + *url->fragment();
    }

    std::vector<AddressRun> runs;
    runs.push_back({scheme + std::string(hostIsolateStart) + subdomain, AddressRunStyle::dim});
    runs.push_back({domain + std::string(hostIsolateEnd), AddressRunStyle::strong});
    if (!rest.empty()) runs.push_back({rest, AddressRunStyle::dim});
    if (!title.empty()) runs.push_back({title, AddressRunStyle::strong});
    return runs;
}

double addressRunGrey(AddressRunStyle style, bool dark) {
    if (style == AddressRunStyle::strong) return dark ? 0.94 : 0.08;
    return dark ? 0.81 : 0.32;
}

}  // namespace mirl
