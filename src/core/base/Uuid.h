#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// A 128-bit identifier. Written as upper-case 8-4-4-4-12 text, read in either case.
class Uuid {
public:
    Uuid() = default;  // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A new random (version 4) UUID.
    static Uuid make();
    static std::optional<Uuid> fromString(std::string_view text);

    std::string toString() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace mirl

template <>
struct std::hash<mirl::Uuid> {
    std::size_t operator()(const mirl::Uuid& id) const noexcept;
};
