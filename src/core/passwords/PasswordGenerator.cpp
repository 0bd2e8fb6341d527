/*
 * Builds passwords from random bytes: generatePassword draws one character from each class, fills
 * up from the joined pool and shuffles, with randomIndex making every choice. A failed draw throws
 * out of randomIndex, so no partial password is returned.
 */
#include "core/passwords/PasswordGenerator.h"

#include <openssl/rand.h>

#include <string_view>
#include <utility>
#include <vector>

namespace mirl {

namespace {

class OpenSSLRandomSource : public RandomSource {
public:
    bool fill(unsigned char* bytes, std::size_t count) override {
        return RAND_bytes(bytes, static_cast<int>(count)) == 1;
    }
};

constexpr std::string_view lowerCase = "abcdefghijkmnopqrstuvwxyz";
constexpr std::string_view upperCase = "ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr std::string_view digits = "23456789";
constexpr std::string_view symbolCharacters = "!#$%&()*+,-.:=?@[]^_{|}~";

}  // namespace

RandomSource& systemRandomSource() {
    static OpenSSLRandomSource source;
    return source;
}

int randomIndex(int bound, RandomSource& source) {
    if (bound < 1 || bound > 256) throw PasswordGenerationError();
    // The largest multiple of bound that fits in 256, so each remainder comes from equally many
    // bytes. For bound 57 it is 228: bytes 228 to 255 are drawn again, else indexes 0 to 27 would
    // come up more often.
    const int limit = 256 - 256 % bound;
    for (;;) {
        unsigned char byte = 0;
        if (!source.fill(&byte, 1)) throw PasswordGenerationError();
        if (byte < limit) return byte % bound;
    }
}

std::string generatePassword(int length, bool symbols, RandomSource& source) {
    if (length < shortestGeneratedPassword || length > longestGeneratedPassword) throw PasswordGenerationError();
    std::vector<std::string_view> classes = {lowerCase, upperCase, digits};
    if (symbols) classes.push_back(symbolCharacters);
    std::string pool;
    for (auto characters : classes) pool += characters;

    std::string password;
    password.reserve(static_cast<std::size_t>(length));
    for (auto characters : classes)
        password += characters[static_cast<std::size_t>(randomIndex(static_cast<int>(characters.size()), source))];
    // The shortest length, 16, exceeds the four classes at most in use, so the characters drawn
    // above always fit.
    while (password.size() < static_cast<std::size_t>(length))
        password += pool[static_cast<std::size_t>(randomIndex(static_cast<int>(pool.size()), source))];
    // The class characters were put first; a shuffle hides where they stand.
    for (std::size_t i = password.size() - 1; i > 0; --i) {
        // The bound i + 1 lets a character stay where it is; leaving i out would make some orders
        // impossible.
        auto j = static_cast<std::size_t>(randomIndex(static_cast<int>(i + 1), source));
        if (i != j) std::swap(password[i], password[j]);
    }
    return password;
}

}  // namespace mirl
