#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace mirl {

class PasswordGenerationError : public std::runtime_error {
public:
    PasswordGenerationError() : std::runtime_error("couldn’t generate a password.") {}
};

// Where the generator's random bytes come from; tests put a scripted or failing one in place.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Fills `count` bytes; false when the source failed.
    virtual bool fill(unsigned char* bytes, std::size_t count) = 0;
};

// The cryptographic random source of OpenSSL.
RandomSource& systemRandomSource();

inline constexpr int shortestGeneratedPassword = 16;
inline constexpr int longestGeneratedPassword = 64;

// A uniformly random index below `bound` (1 to 256), one byte per draw, bytes that would bias
// the result drawn again. Throws PasswordGenerationError when the source fails.
int randomIndex(int bound, RandomSource& source);

// A password of exactly `length` (16 to 64) characters from lower case without l, upper case
// without I and O, digits without 0 and 1 and, with `symbols`, punctuation that survives
// shells, URLs and markup; at least one character of each class in use. Throws
// PasswordGenerationError for another length or when the source fails.
std::string generatePassword(int length, bool symbols, RandomSource& source = systemRandomSource());

}  // namespace mirl
