/*
 * Checks which face a profile shows and how its stored picture is decoded. profileIconFace prefers
 * a picture that decodes, then the emoji, then a symbol chosen by private mode. profileIconImage
 * refuses data above largestProfileIconBytes and gives equal bytes the same picture.
 */
#include <gtest/gtest.h>

#include "../sites/SiteFixtures.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileIconImage.h"

using namespace mirl;

TEST(ProfileIconImage, APictureThatDecodesWinsOverTheEmojiAndTheSymbolIsTheLastResort) {
    const std::string png = test::fixture("blue.png");
    struct Case {
        const char* name;
        std::optional<Bytes> picture;
        const char* emoji;
        bool privateMode;
        ProfileIconFace face;
    };
    // A picture that cannot be used counts as none, so the emoji takes over. The oversized case
    // starts with a good PNG and fails only on its length.
    const Case cases[] = {
        {"picture", Bytes{png}, "🦊", false, ProfileIconFace::picture},
        {"picture without emoji", Bytes{png}, "", true, ProfileIconFace::picture},
        {"no picture", std::nullopt, "🦊", false, ProfileIconFace::emoji},
        {"empty picture", Bytes{""}, "🦊", false, ProfileIconFace::emoji},
        {"not an image", Bytes{"not a picture at all"}, "🦊", false, ProfileIconFace::emoji},
        {"oversized", Bytes{png + std::string(largestProfileIconBytes, '\0')}, "🦊", false, ProfileIconFace::emoji},
        {"nothing, regular", std::nullopt, "", false, ProfileIconFace::profileSymbol},
        {"nothing, private", Bytes{"broken"}, "", true, ProfileIconFace::privateSymbol},
    };
    for (const auto& c : cases) {
        Profile profile;
        profile.customIconPNG = c.picture;
        profile.emoji = c.emoji;
        profile.privateMode = c.privateMode;
        EXPECT_EQ(profileIconFace(profile), c.face) << c.name;
    }
}

TEST(ProfileIconImage, EqualBytesShareOneDecodedPictureAndTheLimitIsInclusive) {
    const std::string png = test::fixture("blue.png");
    auto image = profileIconImage(Bytes{png});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 32);
    // The bytes come from a fresh copy of the string, so the match has to go by content and not by
    // the buffer's address.
    EXPECT_EQ(profileIconImage(Bytes{std::string(png)}), image);
    // Trailing bytes after the image's end are no reason to refuse it: only the size limit is.
    std::string padded = png;
    padded.resize(largestProfileIconBytes, '\0');
    EXPECT_TRUE(profileIconImage(Bytes{padded}));
    // One byte past the limit is refused, although exactly the limit was accepted.
    padded.push_back('\0');
    EXPECT_FALSE(profileIconImage(Bytes{padded}));
}
