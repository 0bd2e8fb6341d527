#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace mirl {

// Enumerations stored or shown by a text value: pair each case with its text once, and both
// directions come from that table.
template <class E>
struct EnumText {
    E value;
    const char* text;
};

template <class E, std::size_t N>
const char* enumToText(const EnumText<E> (&table)[N], E value) {
    for (const auto& entry : table)
        if (entry.value == value) return entry.text;
    return table[0].text;
}

template <class E, std::size_t N>
std::optional<E> enumFromText(const EnumText<E> (&table)[N], std::string_view text) {
    for (const auto& entry : table)
        if (text == entry.text) return entry.value;
    return std::nullopt;
}

// Every case of a table, in its order.
template <class E, std::size_t N>
std::vector<E> enumCases(const EnumText<E> (&table)[N]) {
    std::vector<E> out;
    for (const auto& entry : table) out.push_back(entry.value);
    return out;
}

}  // namespace mirl
