#pragma once

#include <optional>
#include <string>

#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// The split part of a bookmark that reopens a split view.
struct SavedBookmarkSplit {
    // Address of the right-hand page.
    std::string address;
    // Divider position as a fraction of the width; kept finite (see `makeBookmarkSplit`).
    double fraction = 0.5;

    bool operator==(const SavedBookmarkSplit&) const = default;
};

// A bookmark of a profile.
struct Favorite {
    Uuid id = Uuid::make();
    std::string title;
    // For a split bookmark, the left page.
    std::string address;
    // The folder holding it; absent: top level.
    std::optional<Uuid> folderID;
    std::optional<SavedBookmarkSplit> split;
    // When the profile first held it; none for a bookmark older than the record of it.
    std::optional<Date> added;

    bool operator==(const Favorite&) const = default;
};

// A new bookmark, or none when an address (left or right) names a user or a password: a
// bookmark never stores credentials.
std::optional<Favorite> makeFavorite(std::string title, std::string address,
                                     std::optional<Uuid> folderID = std::nullopt,
                                     std::optional<SavedBookmarkSplit> split = std::nullopt);

// A split part whose fraction is finite: a value that is not becomes the even split 0.5.
SavedBookmarkSplit makeBookmarkSplit(std::string address, double fraction);

// Whether the bookmark may be stored: no address of it carries user information. Bookmarks
// that fail are left out when a profile is written.
bool isStorableFavorite(const Favorite& favorite);

void toJson(JsonWriter& out, const SavedBookmarkSplit& value);
void fromJson(const JsonIn& in, SavedBookmarkSplit& out);
void toJson(JsonWriter& out, const Favorite& value);
void fromJson(const JsonIn& in, Favorite& out);

}  // namespace mirl
