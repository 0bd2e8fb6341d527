#include "core/library/BookmarkEdits.h"

#include <algorithm>
#include <cmath>

#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/library/BookmarkURL.h"

namespace mirl {

namespace {

bool isLineBreak(char32_t scalar) {
    return scalar == '\n' || scalar == '\r' || scalar == 0x0B || scalar == 0x0C || scalar == 0x85 ||
           scalar == 0x2028 || scalar == 0x2029;
}

}  // namespace

bool hasBookmarkFolder(const Profile& profile, const Uuid& folderID) {
    return bookmarkFolderName(profile, folderID).has_value();
}

std::optional<std::string> bookmarkFolderName(const Profile& profile, const Uuid& folderID) {
    if (!profile.bookmarkFolders) return std::nullopt;
    for (const auto& folder : *profile.bookmarkFolders)
        if (folder.id == folderID) return folder.name;
    return std::nullopt;
}

void saveBookmarkFolder(Profile& profile, const std::optional<Uuid>& folderID, std::string_view name) {
    std::string stored = characterPrefix(name, bookmarkFolderNameLimit);
    if (!folderID) {
        if (!profile.bookmarkFolders) profile.bookmarkFolders.emplace();
        profile.bookmarkFolders->push_back(BookmarkFolder{Uuid::make(), std::move(stored)});
        return;
    }
    if (!profile.bookmarkFolders) return;
    for (auto& folder : *profile.bookmarkFolders)
        if (folder.id == *folderID) {
            folder.name = std::move(stored);
            return;
        }
}

void deleteBookmarkFolder(Profile& profile, Uuid folderID) {
    if (profile.bookmarkFolders)
        std::erase_if(*profile.bookmarkFolders, [&](const BookmarkFolder& f) { return f.id == folderID; });
    for (auto& favorite : profile.favorites)
        if (favorite.folderID == folderID) favorite.folderID.reset();
}

void moveBookmark(Profile& profile, Uuid bookmarkID, std::optional<Uuid> folderID) {
    for (auto& favorite : profile.favorites)
        if (favorite.id == bookmarkID) {
            favorite.folderID = folderID;
            return;
        }
}

void removeFavorite(Profile& profile, Uuid bookmarkID) {
    std::erase_if(profile.favorites, [&](const Favorite& f) { return f.id == bookmarkID; });
}

std::string cleanedBookmarkTitle(std::string_view title) {
    std::string joined;
    std::size_t i = 0, lineStart = 0;
    auto closeLine = [&](std::size_t end) {
        if (end == lineStart) return;
        if (!joined.empty()) joined += ' ';
        joined.append(title.substr(lineStart, end - lineStart));
    };
    while (i < title.size()) {
        std::size_t at = i;
        char32_t scalar = nextScalar(title, i);
        if (!isLineBreak(scalar)) continue;
        closeLine(at);
        // "\r\n" is one break.
        if (scalar == '\r' && i < title.size() && title[i] == '\n') ++i;
        lineStart = i;
    }
    closeLine(title.size());
    return characterPrefix(trimmedWhitespaceAndNewlines(joined), bookmarkTitleLimit);
}

std::optional<Favorite> bookmarkToSave(const Profile& profile, const BookmarkFields& fields) {
    if (fields.folderID && !hasBookmarkFolder(profile, *fields.folderID)) return std::nullopt;
    auto url = normalizedBookmarkURL(fields.address);
    if (!url) return std::nullopt;
    Favorite bookmark;
    if (fields.splitAddress) {
        auto right = normalizedBookmarkURL(*fields.splitAddress);
        if (!right || !std::isfinite(fields.splitFraction)) return std::nullopt;
        bookmark.split = SavedBookmarkSplit{
            right->absoluteString(), std::clamp(fields.splitFraction, bookmarkSplitMinimum, bookmarkSplitMaximum)};
    }
    bookmark.title = cleanedBookmarkTitle(fields.title);
    if (bookmark.title.empty()) bookmark.title = url->host().value_or("");
    bookmark.address = url->absoluteString();
    bookmark.folderID = fields.folderID;
    return bookmark;
}

Uuid updateOrAppendBookmark(Profile& profile, const Favorite& bookmark) {
    auto address = normalizedBookmarkURL(bookmark.address);
    auto rightAddress = bookmark.split ? normalizedBookmarkURL(bookmark.split->address) : std::nullopt;
    for (auto& favorite : profile.favorites) {
        auto existing = normalizedBookmarkURL(favorite.address);
        if (!existing || !address || *existing != *address) continue;
        if (favorite.split.has_value() != bookmark.split.has_value()) continue;
        if (favorite.split) {
            auto existingRight = normalizedBookmarkURL(favorite.split->address);
            if (!existingRight || !rightAddress || *existingRight != *rightAddress) continue;
        }
        favorite.address = bookmark.address;
        favorite.title = bookmark.title;
        favorite.folderID = bookmark.folderID;
        favorite.split = bookmark.split;
        return favorite.id;
    }
    profile.favorites.push_back(bookmark);
    return bookmark.id;
}

std::optional<std::size_t> pageBookmarkIndex(const std::vector<Favorite>& favorites, const Url& page) {
    auto address = normalizedBookmarkURL(page.absoluteString());
    if (!address) return std::nullopt;
    for (std::size_t i = 0; i < favorites.size(); ++i) {
        if (favorites[i].split) continue;
        auto existing = normalizedBookmarkURL(favorites[i].address);
        if (existing && *existing == *address) return i;
    }
    return std::nullopt;
}

std::optional<BookmarkDraft> pageBookmarkDraft(const Profile& profile, const std::optional<Url>& page,
                                               const std::string& displayTitle,
                                               const std::optional<Uuid>& folderID) {
    if (!page || (page->scheme() != "http" && page->scheme() != "https") || page->hasUserInfo())
        return std::nullopt;
    BookmarkDraft draft;
    draft.profileID = profile.id;
    draft.address = page->absoluteString();
    draft.title = displayTitle;
    draft.folderID = folderID;
    if (auto index = pageBookmarkIndex(profile.favorites, *page)) {
        const auto& existing = profile.favorites[*index];
        draft.title = existing.title;
        if (existing.folderID) draft.folderID = existing.folderID;
    }
    return draft;
}

BookmarkDraft emptyBookmarkDraft(const Uuid& profileID, const std::optional<Uuid>& folderID) {
    BookmarkDraft draft;
    draft.profileID = profileID;
    draft.folderID = folderID;
    return draft;
}

std::string titleWithoutScheme(const std::string& title) {
    if (startsWithIgnoringAsciiCase(title, "https://")) return title.substr(8);
    if (startsWithIgnoringAsciiCase(title, "http://")) return title.substr(7);
    return title;
}

}  // namespace mirl
