#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace mirl::test {

// A quiet 440 Hz tone of `seconds`, 8 kHz mono 16-bit PCM in a RIFF WAVE file.
inline std::string toneWave(double seconds) {
    constexpr std::uint32_t rate = 8000;
    const auto samples = static_cast<std::uint32_t>(seconds * rate);
    std::string out;
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    out += "RIFF";
    put(36 + samples * 2, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(samples * 2, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(800 * std::sin(2 * M_PI * 440 * i / rate))),
            2);
    return out;
}

}  // namespace mirl::test
