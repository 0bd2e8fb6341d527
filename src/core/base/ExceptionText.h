#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace mirl {

// What an exception says, for the texts that report it; `unknown` for one that says nothing
// (none given, or not a standard exception).
inline std::string exceptionText(const std::exception_ptr& failure, std::string_view unknown = "unknown error") {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return std::string(unknown);
}

}  // namespace mirl
