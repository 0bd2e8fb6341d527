#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/passwords/LoginChecks.h"

namespace mirl {
namespace login_check_tests {

TEST(LoginChecks, WebsitesBecomeTheOneOriginTheyAreStoredUnder) {
    struct Case {
        std::string website;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"  HTTPS://Example.COM:443/a/b?q=1#top \n", "https://example.com"},
        {"https://example.com", "https://example.com"},
        {"https://example.com:8443/login", "https://example.com:8443"},
        {"https://example.com:1", "https://example.com:1"},
        {"https://example.com:65535", "https://example.com:65535"},
        {"https://bücher.example", "https://xn--bcher-kva.example"},
        {"https://example.com:0", std::nullopt},
        {"https://example.com:65536", std::nullopt},
        {"http://example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"//example.com", std::nullopt},
        {"https://user:secret@example.com", std::nullopt},
        {"https://user@example.com", std::nullopt},
        {"https://example.com./", std::nullopt},
        {"https://exa mple.com", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"https://exa\tmple.com", std::nullopt},
        {"https://example.com/\u202Eevil", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedLoginOrigin(c.website), c.origin) << c.website;
        // A stored origin is its own normal form.
        if (c.origin) {
            EXPECT_EQ(normalizedLoginOrigin(*c.origin), c.origin) << c.website;
        }
    }
}

TEST(LoginChecks, AWebsiteOfMoreThan4096CharactersHasNoOrigin) {
    std::string base = "https://example.com/";
    std::string longest = base + std::string(4096 - base.size(), 'a');
    EXPECT_EQ(normalizedLoginOrigin(longest), "https://example.com");
    EXPECT_EQ(normalizedLoginOrigin(longest + "a"), std::nullopt);
    // Characters are counted, not bytes: 4096 two-byte characters still fit.
    std::string wide = base;
    while (wide.size() < base.size() + 2 * (4096 - base.size())) wide += "é";
    EXPECT_EQ(normalizedLoginOrigin(wide), "https://example.com");
}

TEST(LoginChecks, PasswordsAreCheckedByTheirBytesAndNeverTrimmed) {
    struct Case {
        std::string password;
        bool storable;
    };
    const Case cases[] = {
        {std::string(4096, 'a'), true},
        {std::string(4097, 'a'), false},
        {[] {
             std::string s;
             for (int i = 0; i < 2048; ++i) s += "é";
             return s;
         }(),
         true},
        {[] {
             std::string s;
             for (int i = 0; i < 2049; ++i) s += "é";
             return s;
         }(),
         false},
        {"", false},
        {std::string("ab\0cd", 5), false},
        {"   ", true},
        {"correct horse", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isStorablePassword(c.password), c.storable) << c.password.size();
}

TEST(LoginChecks, UsernamesHoldOneTo256CharactersWithoutControlOrFormatCharacters) {
    struct Case {
        std::string username;
        bool valid;
    };
    std::string accents;
    for (int i = 0; i < 256; ++i) accents += "e\u0301";  // one character of three bytes each
    const Case cases[] = {
        {"alice@example.com", true},
        {std::string(256, 'a'), true},
        {std::string(257, 'a'), false},
        {accents, true},
        {accents + "e", false},
        {"", false},
        {"al\tice", false},
        {"al\nice", false},
        {"al\u200Bice", false},  // zero width space (a format character)
        {"al\u202Eice", false},
        {"al\x7F" "ice", false},
        {" alice ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidLoginUsername(c.username), c.valid) << c.username;
}

TEST(LoginChecks, NotesHoldAtMost16384Bytes) {
    EXPECT_TRUE(areStorableNotes(""));
    EXPECT_TRUE(areStorableNotes(std::string(16384, 'n')));
    EXPECT_FALSE(areStorableNotes(std::string(16385, 'n')));
}

TEST(LoginChecks, TheAccountJoinsOriginAndUsernameWithALineFeed) {
    EXPECT_EQ(loginAccount("https://example.com", "alice"), "https://example.com\nalice");
}

}  // namespace login_check_tests
}  // namespace mirl
