// The learned-choices file is read back from disk, where anything may have been written: it
// must decode or be refused with a JsonError, and what decodes must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/Json.h"
#include "core/omnibar/WonderbarChoices.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<mirl::LearnedChoice> choices;
    try {
        choices = mirl::decodeLearnedChoices(bytes);
    } catch (const mirl::JsonError&) {
        return 0;
    }
    std::string written;
    try {
        written = mirl::encodeDocument(choices);
    } catch (const mirl::JsonWriteError&) {
        return 0;  // a date that isn't finite cannot be written; it could never be read either
    }
    if (mirl::decodeLearnedChoices(written) != choices) __builtin_trap();
    return 0;
}
