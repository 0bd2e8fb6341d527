// A passwords export is whatever another program (or someone else) wrote: the review must
// either refuse it with one of its errors or hand back only logins the vault would store,
// each account once, in order.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "core/passwords/LoginChecks.h"
#include "core/passwords/PasswordImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mirl::PasswordImportReview review;
    try {
        review = mirl::reviewPasswordCSV(bytes);
    } catch (const mirl::PasswordImportError&) {
        return 0;
    }
    if (review.skipped < 0 || review.duplicates < 0 || review.conflicting < 0 || review.unsupportedCodes < 0)
        __builtin_trap();
    std::set<std::string> accounts;
    const mirl::ImportedPassword* previous = nullptr;
    for (const auto& entry : review.entries) {
        if (mirl::normalizedLoginOrigin(entry.origin) != entry.origin) __builtin_trap();
        if (!mirl::isValidLoginUsername(entry.username) || !mirl::isStorablePassword(entry.password) ||
            !mirl::areStorableNotes(entry.notes))
            __builtin_trap();
        if (!accounts.insert(entry.id()).second) __builtin_trap();
        if (previous && previous->origin > entry.origin) __builtin_trap();
        previous = &entry;
    }
    return 0;
}
