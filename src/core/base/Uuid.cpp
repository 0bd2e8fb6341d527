#include "core/base/Uuid.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/base/Text.h"

namespace mirl {

namespace {

// Random bytes come from the kernel a page at a time: reading a session makes thousands of
// records, each with a fresh id that decoding then replaces, and a system call for each one
// would cost more than the rest of the reading.
struct RandomPool {
    std::array<std::uint8_t, 4096> bytes;
    std::size_t used = bytes.size();
};

thread_local RandomPool pool;

void refill(RandomPool& p) {
    std::size_t filled = 0;
    while (filled < p.bytes.size()) {
        ssize_t n = getrandom(p.bytes.data() + filled, p.bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("no random numbers available for a new identifier");
        }
        filled += static_cast<std::size_t>(n);
    }
    p.used = 0;
}

// A forked child must not hand out the ids its parent still has in store.
void forgetPoolAfterFork() { pool.used = pool.bytes.size(); }

}  // namespace

Uuid Uuid::make() {
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] { pthread_atfork(nullptr, nullptr, forgetPoolAfterFork); });
    std::array<std::uint8_t, 16> bytes;
    if (pool.used + bytes.size() > pool.bytes.size()) refill(pool);
    std::memcpy(bytes.data(), pool.bytes.data() + pool.used, bytes.size());
    pool.used += bytes.size();
    bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
#ifdef __SSE2__
    // All 32 digits at once: a long history's file holds two ids a visit.
    char packed[32];
    std::memcpy(packed, text.data(), 8);
    std::memcpy(packed + 8, text.data() + 9, 4);
    std::memcpy(packed + 12, text.data() + 14, 4);
    std::memcpy(packed + 16, text.data() + 19, 4);
    std::memcpy(packed + 20, text.data() + 24, 12);
    auto values = [](__m128i chars, int& invalid) {
        // Signed bytes: anything from 0x80 up is below '0' and stays below 'a' once lower-cased.
        const __m128i digit = _mm_sub_epi8(chars, _mm_set1_epi8('0'));
        const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8('0' - 1)),
                                              _mm_cmplt_epi8(chars, _mm_set1_epi8('9' + 1)));
        const __m128i lower = _mm_or_si128(chars, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10));
        const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                               _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
        invalid |= _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) ^ 0xFFFF;
        const __m128i nibbles = _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_and_si128(isLetter, letter));
        // Each 16-bit lane holds a byte's high digit in its low half and its low digit above.
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                            _mm_srli_epi16(nibbles, 8));
    };
    int invalid = 0;
    const __m128i first = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(packed)), invalid);
    const __m128i second = values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + 16)), invalid);
    if (invalid) return std::nullopt;
    std::array<std::uint8_t, 16> bytes;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data()), _mm_packus_epi16(first, second));
    return Uuid(bytes);
#else
    // Where each byte's two digits start.
    static constexpr std::size_t digitPairs[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    std::array<std::uint8_t, 16> bytes{};
    int invalid = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        int high = hexDigitValue(text[digitPairs[i]]);
        int low = hexDigitValue(text[digitPairs[i] + 1]);
        invalid |= high | low;  // negative once any digit is not one
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (invalid < 0) return std::nullopt;
    return Uuid(bytes);
#endif
}

std::string Uuid::toString() const {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b != 0) return false;
    return true;
}

}  // namespace mirl

std::size_t std::hash<mirl::Uuid>::operator()(const mirl::Uuid& id) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    return std::hash<std::uint64_t>{}(a ^ (b * 0x9E3779B97F4A7C15ULL));
}
