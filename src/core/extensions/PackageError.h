#pragma once

#include <stdexcept>
#include <string>

namespace mirl {

// A refused extension package or installation; the message is the whole text the user sees.
class PackageError : public std::runtime_error {
public:
    explicit PackageError(const std::string& reason) : std::runtime_error(reason) {}
    std::string reason() const { return what(); }
};

}  // namespace mirl
