/*
 * Supplies the fixed links and the release code name. Each link is a function-local static, so its
 * initialization is thread-safe and callers may keep the reference while the program runs.
 */
#include "core/ui/AboutLinks.h"

#include "core/base/UrlValue.h"

namespace mirl {

namespace {

// Constant addresses that always parse.
Url constantUrl(const char* text) { return *Url::parse(text); }

}  // namespace

const Url& aboutSiteURL() {
    static const Url url = constantUrl("https://mirl.quorvel.app/");
    return url;
}

const Url& reportProblemURL() {
    static const Url url = constantUrl("https://mirl.quorvel.app/report");
    return url;
}

const Url& developerSiteURL() {
    static const Url url = constantUrl("https://quorvel.app/");
    return url;
}

const Url& sourceRepositoryURL() {
    static const Url url = constantUrl("https://github.com/quorvel/mirl");
    return url;
}

const Url& privacyPolicyURL() {
    static const Url url = constantUrl("https://mirl.quorvel.app/privacy");
    return url;
}

// Compares the whole piece as text: "1.4" gives the name, "10.2" doesn't, and ".1" does because
// the empty piece before the dot is skipped. An empty version, or one of dots alone, has none.
std::optional<std::string> releaseCodename(std::string_view shortVersion) {
    // The first non-empty piece between dots decides.
    std::size_t start = 0;
    while (start < shortVersion.size()) {
        auto dot = shortVersion.find('.', start);
        auto piece =
            shortVersion.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!piece.empty()) return piece == "1" ? std::optional<std::string>("morvane") : std::nullopt;
        // No dot is left, so this was the last piece.
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return std::nullopt;
}

}  // namespace mirl
