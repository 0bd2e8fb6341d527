#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <string_view>

#include "core/passwords/PasswordGenerator.h"

namespace mirl {
namespace generator_tests {

// Hands out the given bytes, then fails.
class ScriptedSource : public RandomSource {
public:
    std::deque<unsigned char> bytes;
    int reads = 0;
    bool fill(unsigned char* out, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i) {
            ++reads;
            if (bytes.empty()) return false;
            out[i] = bytes.front();
            bytes.pop_front();
        }
        return true;
    }
};

class FailingSource : public RandomSource {
public:
    bool fill(unsigned char*, std::size_t) override { return false; }
};

constexpr std::string_view lower = "abcdefghijkmnopqrstuvwxyz";
constexpr std::string_view upper = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::string_view digit = "23456789";
constexpr std::string_view symbol = "!#$%&()*+,-.:=?@[]^_{|}~";

bool anyOf(std::string_view password, std::string_view characters) {
    return password.find_first_of(characters) != std::string_view::npos;
}

TEST(PasswordGenerator, LengthsOutside16To64AreRefused) {
    const struct {
        int length;
        bool accepted;
    } cases[] = {{15, false}, {16, true}, {24, true}, {64, true}, {65, false}, {0, false}, {-1, false}};
    for (auto c : cases) {
        if (c.accepted) {
            EXPECT_EQ(generatePassword(c.length, true).size(), static_cast<std::size_t>(c.length)) << c.length;
        } else {
            EXPECT_THROW(generatePassword(c.length, true), PasswordGenerationError) << c.length;
        }
    }
}

TEST(PasswordGenerator, EveryPasswordHoldsEachClassInUseAndNothingElse) {
    for (bool symbols : {false, true}) {
        std::string allowed = std::string(lower) + std::string(upper) + std::string(digit);
        if (symbols) allowed += symbol;
        std::set<char> seen;
        for (int round = 0; round < 300; ++round) {
            std::string password = generatePassword(16, symbols);
            EXPECT_TRUE(anyOf(password, lower) && anyOf(password, upper) && anyOf(password, digit)) << password;
            EXPECT_EQ(anyOf(password, symbol), symbols) << password;
            EXPECT_EQ(password.find_first_not_of(allowed), std::string::npos) << password;
            seen.insert(password.begin(), password.end());
        }
        // Over 4800 draws every character of the pool turns up.
        EXPECT_EQ(seen.size(), allowed.size()) << symbols;
    }
}

TEST(PasswordGenerator, AFailingSourceGivesNoPassword) {
    FailingSource failing;
    EXPECT_THROW(generatePassword(24, true, failing), PasswordGenerationError);
    EXPECT_THROW(randomIndex(10, failing), PasswordGenerationError);
    // A source that fails part-way gives nothing either.
    ScriptedSource shortLived;
    shortLived.bytes.assign(20, 7);
    EXPECT_THROW(generatePassword(24, true, shortLived), PasswordGenerationError);
}

TEST(PasswordGenerator, IndicesAreDrawnWithoutBias) {
    ScriptedSource source;
    source.bytes = {200};
    EXPECT_EQ(randomIndex(1, source), 0);
    EXPECT_EQ(source.reads, 1);

    // For 81 the bytes from 243 up would favour the low indices: they are drawn again.
    source = {};
    source.bytes = {243, 255, 242};
    EXPECT_EQ(randomIndex(81, source), 242 % 81);
    EXPECT_EQ(source.reads, 3);

    source = {};
    source.bytes = {255};
    EXPECT_EQ(randomIndex(256, source), 255);
}

TEST(PasswordGenerator, TheClassesComeFirstAndTheShuffleMovesThem) {
    // Every draw answers 0: one character of each class, then the pool's first, then the
    // shuffle exchanges each position with the first.
    ScriptedSource source;
    source.bytes.assign(4 + 12 + 15, 0);
    std::string password = generatePassword(16, true, source);
    EXPECT_EQ(password.size(), 16u);
    EXPECT_EQ(std::count(password.begin(), password.end(), 'a'), 13);
    EXPECT_TRUE(anyOf(password, "A") && anyOf(password, "2") && anyOf(password, "!")) << password;
    EXPECT_TRUE(source.bytes.empty());
}

}  // namespace generator_tests
}  // namespace mirl
