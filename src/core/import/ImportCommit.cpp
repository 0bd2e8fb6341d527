#include "core/import/ImportCommit.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Text.h"
#include "core/import/ImportSanitizing.h"

namespace mirl {

namespace {

constexpr std::size_t importNameLength = 40;
constexpr const char* newProfileEmoji = "\U0001F331";
constexpr std::int64_t importTintCount = 4;

bool holdsChosenData(const ProfileImportPreview& preview, const ImportRequest& request) {
    return (request.history && !preview.history.empty()) ||
           (request.bookmarks && !preview.bookmarks.empty()) ||
           (request.cookies && !preview.cookies.empty()) || (request.tabs && !preview.tabs.empty());
}

}  // namespace

PreparedImport prepareImport(const ImportRequest& request, const std::vector<Profile>& profiles,
                             const std::set<Uuid>& busy, bool importRunning) {
    auto noRoom = [] { return ProfileImport::Failure(importNoRoomText); };
    if (importRunning || busy.count(request.destination)) throw noRoom();
    auto destination = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& profile) {
        return profile.id == request.destination;
    });
    if (destination == profiles.end() || destination->privateMode) throw noRoom();
    if (request.previews.empty() || request.previews.size() != request.names.size()) throw noRoom();
    if (request.newProfiles ? profiles.size() + request.previews.size() > importProfileLimit
                            : request.previews.size() > 1)
        throw noRoom();

    PreparedImport prepared;
    for (const auto& preview : request.previews) prepared.previews.push_back(sanitizeImportPreview(preview));
    std::vector<std::string> names;
    for (const auto& name : request.names)
        names.push_back(prefixCharacters(trimmedWhitespaceAndNewlines(name), importNameLength));
    if (request.newProfiles &&
        std::any_of(names.begin(), names.end(), [](const auto& n) { return n.empty(); }))
        throw ProfileImport::Failure(importNothingReadableText);
    for (const auto& preview : prepared.previews)
        if (!holdsChosenData(preview, request)) throw ProfileImport::Failure(importNothingReadableText);
    if (request.cookies && !request.newProfiles)
        throw ProfileImport::Failure(importCookiesNeedNewProfileText);

    std::vector<Profile> targets;
    if (request.newProfiles) {
        for (std::size_t i = 0; i < prepared.previews.size(); ++i) {
            Profile profile;
            profile.name = names[i];
            profile.emoji = newProfileEmoji;
            profile.tint = static_cast<std::int64_t>(profiles.size() + i) % importTintCount;
            targets.push_back(std::move(profile));
        }
    } else {
        targets.push_back(*destination);
    }
    prepared.profiles = mergeImportPreviews(prepared.previews, targets, request.history, request.bookmarks);
    return prepared;
}

std::vector<WebsiteCookie> importCookiesToWrite(const ProfileImportPreview& preview, double nowUnixSeconds) {
    std::vector<WebsiteCookie> cookies;
    std::unordered_set<std::string> written;
    for (const auto& transfer : preview.cookies) {
        auto cookie = makeImportCookie(transfer, nowUnixSeconds);
        if (!cookie) continue;
        std::string_view host = cookie->domain;
        while (!host.empty() && host.front() == '.') host.remove_prefix(1);
        while (!host.empty() && host.back() == '.') host.remove_suffix(1);
        auto identity = asciiLowercased(host) + '\0' + cookie->path + '\0' + cookie->name;
        if (!written.insert(identity).second) continue;
        std::optional<Date> expires;
        if (cookie->expires) expires = Date::fromUnixSeconds(*cookie->expires);
        cookies.push_back({cookie->domain, cookie->path, cookie->name, cookie->value, cookie->secure,
                           cookie->httpOnly, expires});
    }
    return cookies;
}

}  // namespace mirl
