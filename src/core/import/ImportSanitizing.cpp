#include "core/import/ImportSanitizing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/base/JsonValue.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

constexpr std::size_t cookieNameLength = 1024;
constexpr std::size_t cookieValueBytes = 16384;
constexpr double futureVisitAllowance = 86400;
constexpr std::int64_t sanitizedVisitCountLimit = 1'000'000;
constexpr std::size_t previewNameLength = 40;
constexpr const char* droppedWarningEnding =
    " excluded because they were invalid, expired, duplicated, conflicting or exceeded import limits.";
constexpr const char* droppedOneWarningEnding =
    " excluded because it was invalid, expired, duplicated, conflicting or exceeded import limits.";

bool holdsScalarBelow(std::string_view text, char32_t bound) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t scalar = nextScalar(text, i);
        if (scalar < bound || scalar == 0x7F) return true;
    }
    return false;
}

std::string_view trimmedDots(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string cookieIdentity(const CookieTransfer& cookie) {
    auto host = asciiLowercased(trimmedDots(cookie.domain));
    std::string identity;
    identity.reserve(host.size() + cookie.path.size() + cookie.name.size() + 2);
    identity.append(host).push_back('\0');
    identity.append(cookie.path).push_back('\0');
    identity.append(cookie.name);
    return identity;
}

bool keepsSplit(const Favorite& favorite) {
    if (!favorite.split) return true;
    double fraction = favorite.split->fraction;
    return isImportableAddress(favorite.split->address) && std::isfinite(fraction) && fraction >= 0.05 &&
           fraction <= 0.95;
}

}  // namespace

bool isImportableAddress(std::string_view address) {
    if (containsWhitespaceOrNewline(address)) return false;
    auto url = Url::parse(address);
    if (!url || !url->scheme() || (*url->scheme() != "https" && *url->scheme() != "http")) return false;
    if (!url->host() || url->host()->empty() || url->hasUserInfo()) return false;
    if (url->port() && (*url->port() < 1 || *url->port() > 65535)) return false;
    return true;
}

std::optional<CookieTransfer> makeImportCookie(const CookieTransfer& cookie, double nowUnixSeconds) {
    auto host = trimmedDots(cookie.domain);
    if (host.empty() || containsWhitespaceOrNewline(host)) return std::nullopt;
    if (cookie.name.empty() || prefixCharacters(cookie.name, cookieNameLength).size() != cookie.name.size())
        return std::nullopt;
    if (cookie.value.size() > cookieValueBytes) return std::nullopt;
    if (!isValidUtf8(cookie.name) || !isValidUtf8(cookie.value) || !isValidUtf8(cookie.path))
        return std::nullopt;
    if (holdsScalarBelow(cookie.name, 0x21) || holdsScalarBelow(cookie.value, 0x20) ||
        holdsScalarBelow(cookie.path, 0x20))
        return std::nullopt;
    auto url = Url::parse("https://" + std::string(host));
    if (!url || !url->host() || *url->host() != host || url->user()) return std::nullopt;
    if (cookie.path.empty() || cookie.path.front() != '/') return std::nullopt;
    if (cookie.expires && (!std::isfinite(*cookie.expires) || *cookie.expires <= nowUnixSeconds))
        return std::nullopt;
    return cookie;
}

std::string importVisitIdentity(const Visit& visit) {
    return visit.address + '\0' + formatDouble(visit.date.unixSeconds());
}

std::string importBookmarkIdentity(const Favorite& favorite) {
    if (!favorite.split) return favorite.address;
    return favorite.address + '\0' + favorite.split->address;
}

ProfileImportPreview sanitizeImportPreview(ProfileImportPreview preview) {
    return sanitizeImportPreview(std::move(preview), nowSeconds());
}

ProfileImportPreview sanitizeImportPreview(ProfileImportPreview preview, double now) {
    const std::size_t counts[] = {preview.history.size(), preview.bookmarks.size(), preview.cookies.size(),
                                  preview.tabs.size()};
    ProfileImportPreview result;
    result.name = prefixCharacters(trimmedWhitespaceAndNewlines(preview.name), previewNameLength);

    std::unordered_set<std::string> seen;
    for (auto& visit : preview.history) {
        double date = visit.date.unixSeconds();
        if (!isImportableAddress(visit.address) || !std::isfinite(date) || date > now + futureVisitAllowance)
            continue;
        if (!seen.insert(importVisitIdentity(visit)).second) continue;
        result.history.push_back(std::move(visit));
    }
    std::stable_sort(result.history.begin(), result.history.end(), [](const Visit& a, const Visit& b) {
        return a.date.unixSeconds() > b.date.unixSeconds();
    });
    result.historyLeftOut = preview.historyLeftOut;
    if (result.history.size() > importHistoryLimit) {
        result.historyLeftOut += result.history.size() - importHistoryLimit;
        result.history.resize(importHistoryLimit);
    }

    // Past a limit the entries that would have been kept are still counted, so that the sheet
    // can say how many stayed behind.
    result.bookmarksLeftOut = preview.bookmarksLeftOut;
    seen.clear();
    for (auto& favorite : preview.bookmarks) {
        if (!isImportableAddress(favorite.address) || !keepsSplit(favorite)) continue;
        if (!seen.insert(importBookmarkIdentity(favorite)).second) continue;
        if (result.bookmarks.size() == importBookmarkLimit)
            ++result.bookmarksLeftOut;
        else
            result.bookmarks.push_back(std::move(favorite));
    }

    // A cookie given twice with another value or other flags can't be told right from wrong:
    // every cookie of that identity stays out.
    std::unordered_map<std::string, std::size_t> firstByIdentity;
    std::unordered_set<std::string> conflicting;
    std::vector<std::pair<CookieTransfer, std::string>> kept;
    for (const auto& cookie : preview.cookies) {
        auto built = makeImportCookie(cookie, now);
        if (!built) continue;
        auto identity = cookieIdentity(*built);
        auto [place, inserted] = firstByIdentity.try_emplace(identity, kept.size());
        if (inserted) {
            kept.emplace_back(std::move(*built), std::move(identity));
            continue;
        }
        const auto& first = kept[place->second].first;
        if (first.value != built->value || first.secure != built->secure || first.httpOnly != built->httpOnly)
            conflicting.insert(identity);
    }
    result.cookiesLeftOut = preview.cookiesLeftOut;
    for (auto& [cookie, identity] : kept) {
        if (conflicting.count(identity)) continue;
        if (result.cookies.size() == importCookieLimit)
            ++result.cookiesLeftOut;
        else
            result.cookies.push_back(std::move(cookie));
    }

    for (auto& tab : preview.tabs) {
        if (result.tabs.size() == importTabLimit) break;
        if (!tab.address || !isImportableAddress(*tab.address)) continue;
        // Another browser's tab names are cut as its bookmarks' are.
        tab.title = prefixCharacters(tab.title, importTitleLength);
        for (auto* title : {&tab.pinnedTitle, &tab.customTitle})
            if (*title) **title = prefixCharacters(**title, importTitleLength);
        result.tabs.push_back(std::move(tab));
    }

    std::set<Uuid> folderIDs;
    for (auto& folder : preview.folders) {
        if (result.folders.size() == importFolderLimit) break;
        if (!folderIDs.insert(folder.id).second) continue;
        folder.name = prefixCharacters(folder.name, importFolderNameLength);
        result.folders.push_back(std::move(folder));
    }

    for (auto& visit : result.history) {
        visit.title = prefixCharacters(visit.title, importTitleLength);
        visit.count = std::clamp<std::int64_t>(visit.count, 1, sanitizedVisitCountLimit);
        visit.sessionID.reset();
    }
    for (auto& favorite : result.bookmarks) {
        favorite.title = prefixCharacters(favorite.title, importTitleLength);
        if (favorite.folderID && !folderIDs.count(*favorite.folderID)) favorite.folderID.reset();
    }

    result.warnings = std::move(preview.warnings);
    const char* kinds[] = {"history entries", "bookmarks", "cookies", "saved tabs"};
    const char* kind[] = {"history entry", "bookmark", "cookie", "saved tab"};
    const std::size_t keptCounts[] = {result.history.size(), result.bookmarks.size(), result.cookies.size(),
                                      result.tabs.size()};
    for (std::size_t i = 0; i < 4; ++i) {
        if (keptCounts[i] >= counts[i]) continue;
        auto dropped = counts[i] - keptCounts[i];
        result.warnings.push_back(dropped == 1
                                      ? std::string("1 ") + kind[i] + droppedOneWarningEnding
                                      : std::to_string(dropped) + " " + kinds[i] + droppedWarningEnding);
    }
    return result;
}

Profile mergeImportPreview(const ProfileImportPreview& preview, Profile profile, bool history,
                           bool bookmarks) {
    if (history) {
        std::unordered_set<std::string> seen;
        for (const auto& visit : profile.history) seen.insert(importVisitIdentity(visit));
        std::vector<Visit> taken;
        for (const auto& visit : preview.history)
            if (seen.insert(importVisitIdentity(visit)).second) taken.push_back(visit);
        if (!taken.empty() && profile.history.size() + taken.size() > historyLimit)
            throw ProfileImport::Failure("There isn’t room for this history in " + profile.name +
                                         ". Create a new profile or leave history unchecked. Your existing "
                                         "history has been kept.");
        auto& visits = profile.history.edit();
        for (auto& visit : taken) {
            visit.id = Uuid::make();
            visits.push_back(std::move(visit));
        }
        std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
            return a.date.unixSeconds() > b.date.unixSeconds();
        });
    }
    if (bookmarks) {
        std::unordered_set<std::string> seen;
        for (const auto& favorite : profile.favorites) seen.insert(importBookmarkIdentity(favorite));
        std::vector<Favorite> taken;
        std::set<Uuid> wanted;
        for (const auto& favorite : preview.bookmarks) {
            if (!seen.insert(importBookmarkIdentity(favorite)).second) continue;
            taken.push_back(favorite);
            if (favorite.folderID) wanted.insert(*favorite.folderID);
        }
        std::map<Uuid, Uuid> folderMap;
        for (const auto& folder : preview.folders) {
            if (!wanted.count(folder.id) || folderMap.count(folder.id)) continue;
            auto& folders = profile.bookmarkFolders;
            if (!folders) folders.emplace();
            auto match = std::find_if(folders->begin(), folders->end(),
                                      [&](const BookmarkFolder& own) { return own.name == folder.name; });
            if (match != folders->end()) {
                folderMap[folder.id] = match->id;
            } else {
                BookmarkFolder created{Uuid::make(), folder.name};
                folderMap[folder.id] = created.id;
                folders->push_back(std::move(created));
            }
        }
        for (auto& favorite : taken) {
            favorite.id = Uuid::make();
            auto mapped = favorite.folderID ? folderMap.find(*favorite.folderID) : folderMap.end();
            favorite.folderID =
                mapped != folderMap.end() ? std::optional<Uuid>(mapped->second) : std::nullopt;
            profile.favorites.push_back(std::move(favorite));
        }
    }
    return profile;
}

std::vector<Profile> mergeImportPreviews(const std::vector<ProfileImportPreview>& previews,
                                         const std::vector<Profile>& profiles, bool history, bool bookmarks) {
    std::vector<Profile> merged;
    for (std::size_t i = 0; i < std::min(previews.size(), profiles.size()); ++i)
        merged.push_back(mergeImportPreview(previews[i], profiles[i], history, bookmarks));
    return merged;
}

}  // namespace mirl
