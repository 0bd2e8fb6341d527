#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirl {

class Url;

// How a run of the address label is drawn: the site strong, the rest dim, and a search's
// words strong too but slanted, so that a query such as "bank.example" never reads as a site.
enum class AddressRunStyle { dim, strong, query };

struct AddressRun {
    std::string text;
    AddressRunStyle style = AddressRunStyle::dim;
    bool operator==(const AddressRun&) const = default;
};

// Unicode isolates around the host, so that nothing in the path can reorder it.
inline constexpr std::string_view hostIsolateStart = "\u2066";
inline constexpr std::string_view hostIsolateEnd = "\u2069";

// The runs of the address label for `url`: a Google search's words; else `fallback` without a
// host; else the scheme (other than http and https) and subdomain dim, the registrable domain
// strong, then port, decoded path, query and fragment dim — or, given a page title, the page's
// folder dim and " — " with the title strong. `registrableDomain` maps a host to its domain.
std::vector<AddressRun> addressLabelRuns(const std::optional<Url>& url, const std::string& fallback,
                                         const std::optional<std::string>& pageTitle,
                                         std::string (*registrableDomain)(std::string_view host));

// The program's registrable domain of a host, by the public suffix list.
std::string registrableDomainOfHost(std::string_view host);

// A path with its escapes decoded, except those of control, bidirectional-formatting,
// invisible and separator characters (other than the space), which stay encoded.
std::string displayDecodedPath(std::string_view path);

// Grey level (0…1) of a run's colour on a dark or light chrome.
double addressRunGrey(AddressRunStyle style, bool dark);

}  // namespace mirl
