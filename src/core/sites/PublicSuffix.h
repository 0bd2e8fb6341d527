#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace mirl {

// Rules of the Public Suffix List, each as written after trimming, with its marker ("co.uk",
// "*.ck", "!www.ck"). A rule written in Unicode is also kept in its ASCII form, since hosts
// are stored in that form.
using PublicSuffixRules = std::unordered_set<std::string>;

// Builds a rule set from `text`, or from the list compiled into the program when none is
// given; a missing list gives the built-in fallback rules.
PublicSuffixRules loadPublicSuffixRules(std::optional<std::string_view> text = std::nullopt);

// The program's rule set, loaded once on first use (thread-safe) and never changed; readable
// from any thread.
const PublicSuffixRules& publicSuffixRules();

// The part of `host` that a registrant owns ("example.co.uk" for "shop.example.co.uk"), in lower
// case. A host with fewer than two labels or made of numbers only comes back unchanged; a host
// that is itself a public suffix comes back whole. The answer always ends the host: a final
// dot (a fully qualified name) is kept, and a host with an empty label ("a..example.com") has
// no registrable domain (the empty text).
std::string registrableDomain(std::string_view host, const PublicSuffixRules& rules);

}  // namespace mirl
