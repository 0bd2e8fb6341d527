/*
 * Splits an address into styled runs of text for a label, so that the site stands out from the
 * rest. A recognised Google search is answered first, then an address without a host; otherwise
 * the host is divided at its registrable domain and the path, title, query and fragment are
 * arranged around it. The caller passes the function that finds the domain, and
 * registrableDomainOfHost() fits that parameter.
 */
#include "core/sidebar/AddressLabelText.h"

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/sites/PublicSuffix.h"

namespace mirl {

std::string displayDecodedPath(std::string_view path) {
    return percentDecodedForReading(path, AddressReading::label);
}

std::string registrableDomainOfHost(std::string_view host) {
    return registrableDomain(host, publicSuffixRules());
}

std::vector<AddressRun> addressLabelRuns(const std::optional<Url>& url, const std::string& fallback,
                                         const std::optional<std::string>& pageTitle,
                                         std::string (*domainOf)(std::string_view host)) {
    if (auto query = googleSearchQueryForReading(url)) return {{*query, AddressRunStyle::query}};
    if (!url || !url->host() || url->host()->empty()) return {{fallback, AddressRunStyle::dim}};

    const std::string& host = *url->host();
    std::string domain = domainOf(host);
    // A host with no registrable domain ("a..example.com") shows whole, all of it in the strong
    // part, never a domain it doesn't end with.
    if (domain.empty()) domain = host;
    // The label names the domain without the root's dot: "www.example.com." shows as the
    // domain alone, as a host that doesn't end with its domain does.
    else if (domain.size() > 1 && domain.back() == '.')
        domain.pop_back();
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
        // A page at "/docs/a.html" shows its folder "/docs", while "/docs/" already names one and
        // only loses its slash below.
        if (!url->path().ends_with('/')) {
            auto slash = path.rfind('/');
            path = slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        // A title of nothing but whitespace adds no run, yet the path is still cut to its folder.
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
    // Pushed even without a scheme or subdomain, since it opens the isolate that the next run
    // closes; the two must stay adjacent.
    runs.push_back({scheme + std::string(hostIsolateStart) + subdomain, AddressRunStyle::dim});
    runs.push_back({domain + std::string(hostIsolateEnd), AddressRunStyle::strong});
    if (!rest.empty()) runs.push_back({rest, AddressRunStyle::dim});
    if (!title.empty()) runs.push_back({title, AddressRunStyle::strong});
    return runs;
}

double addressRunGrey(AddressRunStyle style, bool dark) {
    // A query's words share the strong grey.
    if (style != AddressRunStyle::dim) return dark ? 0.94 : 0.08;
    return dark ? 0.81 : 0.32;
}

}  // namespace mirl
