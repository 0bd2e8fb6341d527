#include "core/model/Favorite.h"

#include "core/base/FiniteNumber.h"
#include "core/base/Json.h"
#include "core/base/Url.h"

namespace mirl {

namespace {

constexpr double evenSplit = 0.5;

}  // namespace

std::optional<Favorite> makeFavorite(std::string title, std::string address, std::optional<Uuid> folderID,
                                     std::optional<SavedBookmarkSplit> split) {
    Favorite favorite;
    favorite.title = std::move(title);
    favorite.address = std::move(address);
    favorite.folderID = folderID;
    if (split) favorite.split = makeBookmarkSplit(std::move(split->address), split->fraction);
    if (!isStorableFavorite(favorite)) return std::nullopt;
    return favorite;
}

SavedBookmarkSplit makeBookmarkSplit(std::string address, double fraction) {
    return SavedBookmarkSplit{std::move(address), finiteOr(fraction, evenSplit)};
}

bool isStorableFavorite(const Favorite& favorite) {
    if (addressCarriesUserInfo(favorite.address)) return false;
    return !favorite.split || !addressCarriesUserInfo(favorite.split->address);
}

void toJson(JsonWriter& out, const SavedBookmarkSplit& value) {
    out.beginObject();
    putMember(out, "address", value.address);
    putMember(out, "fraction", finiteOr(value.fraction, evenSplit));
    out.endObject();
}

void fromJson(const JsonIn& in, SavedBookmarkSplit& out) {
    out.address = in.get<std::string>("address");
    out.fraction = in.get<double>("fraction");
}

void toJson(JsonWriter& out, const Favorite& value) {
    out.beginObject();
    putMember(out, "id", value.id);
    putMember(out, "title", value.title);
    putMember(out, "address", value.address);
    putOptional(out, "folderID", value.folderID);
    putOptional(out, "split", value.split);
    out.endObject();
}

void fromJson(const JsonIn& in, Favorite& out) {
    out.id = in.get<Uuid>("id");
    out.title = in.get<std::string>("title");
    out.address = in.get<std::string>("address");
    out.folderID = in.getOptional<Uuid>("folderID");
    out.split = in.getOptional<SavedBookmarkSplit>("split");
}

}  // namespace mirl
