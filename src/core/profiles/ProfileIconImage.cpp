/*
 * Turns a profile's custom icon bytes into a decoded picture and chooses which face stands for the
 * profile. The face is chosen by running the same lookup, so asking for it also fills the cache
 * that later drawing uses. The cache is keyed by the whole PNG content, so profiles with equal
 * bytes share one picture.
 */
#include "core/profiles/ProfileIconImage.h"

#include <deque>
#include <map>
#include <string>

#include "core/model/Profile.h"
#include "core/sites/FaviconDecoding.h"

namespace mirl {

namespace {

constexpr std::size_t profileIconCacheLimit = 64;

struct ProfileIconCache {
    std::map<std::string, IconImageRef> images;
    // Keys in the order they came; the oldest goes first when the cache is full.
    std::deque<std::string> order;
};

ProfileIconCache& profileIconCache() {
    static ProfileIconCache cache;
    return cache;
}

}  // namespace

IconImageRef profileIconImage(const std::optional<Bytes>& png) {
    if (!png || png->value.empty() || png->value.size() > largestProfileIconBytes) return nullptr;
    auto& cache = profileIconCache();
    // A hit leaves `order` alone, so a picture in frequent use still goes when it is the oldest.
    if (auto found = cache.images.find(png->value); found != cache.images.end()) return found->second;
    auto decoded = decodeFavicon(png->value);
    if (!decoded) return nullptr;
    // Eviction waits until decoding has succeeded, so broken bytes never push out a good picture.
    if (cache.order.size() >= profileIconCacheLimit) {
        cache.images.erase(cache.order.front());
        cache.order.pop_front();
    }
    auto image = std::make_shared<const IconImage>(std::move(*decoded));
    cache.images.emplace(png->value, image);
    cache.order.push_back(png->value);
    return image;
}

ProfileIconFace profileIconFace(const Profile& profile) {
    if (profileIconImage(profile.customIconPNG)) return ProfileIconFace::picture;
    if (!profile.emoji.empty()) return ProfileIconFace::emoji;
    return profile.privateMode ? ProfileIconFace::privateSymbol : ProfileIconFace::profileSymbol;
}

}  // namespace mirl
