#pragma once

#include <string>

namespace mirl {

// Binary data, stored in JSON as Base64 text.
struct Bytes {
    std::string value;
    bool operator==(const Bytes&) const = default;
};

}  // namespace mirl
