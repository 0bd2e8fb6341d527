/*
 * Builds bookmarks, checks whether they may be stored, and converts them to and from JSON. New
 * bookmarks go through makeFavorite(), which bounds the title, normalises the split and then
 * refuses addresses with user information; those read from JSON get their title bounded after the
 * fields are filled.
 */
#include "core/model/Favorite.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"
#include "core/base/TitleLimit.h"
#include "core/base/Url.h"

namespace mirl {

namespace {

constexpr double evenSplit = 0.5;

}  // namespace

std::optional<Favorite> makeFavorite(std::string title, std::string address, std::optional<Uuid> folderID,
                                     std::optional<SavedBookmarkSplit> split) {
    Favorite favorite;
    favorite.title = std::move(title);
    boundTitle(favorite.title);
    favorite.address = std::move(address);
    // `id` is already a fresh one from the member's default, and `added` stays empty for the
    // caller to fill.
    favorite.folderID = folderID;
    // Rebuilt instead of copied so that the fraction is finite: NaN becomes 0.5, while 0.3 is
    // kept.
    if (split) favorite.split = makeBookmarkSplit(std::move(split->address), split->fraction);
    // Checked last because the test covers the right-hand address as well, which is in place only
    // now.
    if (!isStorableFavorite(favorite)) return std::nullopt;
    return favorite;
}

SavedBookmarkSplit makeBookmarkSplit(std::string address, double fraction) {
    return SavedBookmarkSplit{std::move(address), finiteOr(fraction, evenSplit)};
}

bool isStorableFavorite(const Favorite& favorite) {
    if (addressCarriesUserInfo(favorite.address)) return false;
    // A bookmark without a split passes on its main address alone.
    return !favorite.split || !addressCarriesUserInfo(favorite.split->address);
}

constexpr auto savedBookmarkSplitFields = [](auto& field, auto& split) {
    field("address", split.address);
    // The same even split replaces a non-finite fraction here, so the JSON path keeps the rule of
    // makeBookmarkSplit().
    field("fraction", split.fraction, finiteOr(evenSplit));
};

void toJson(JsonWriter& out, const SavedBookmarkSplit& value) {
    writeFields(out, value, savedBookmarkSplitFields);
}
void fromJson(const JsonIn& in, SavedBookmarkSplit& out) { readFields(in, out, savedBookmarkSplitFields); }

constexpr auto favoriteFields = [](auto& field, auto& favorite) {
    field("id", favorite.id);
    field("title", favorite.title);
    field("address", favorite.address);
    field("folderID", favorite.folderID);
    field("split", favorite.split);
    field("added", favorite.added);
};

void toJson(JsonWriter& out, const Favorite& value) { writeFields(out, value, favoriteFields); }
void fromJson(const JsonIn& in, Favorite& out) {
    readFields(in, out, favoriteFields);
    // A bookmark read from a file, another computer or an import has a title of any length.
    boundTitle(out.title);
}

}  // namespace mirl
