#pragma once

#include <stdexcept>

namespace mirl {

// A refused profile operation or a failed import, with the sentence shown to the user as it is.
struct ProfileImport {
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
};

}  // namespace mirl
