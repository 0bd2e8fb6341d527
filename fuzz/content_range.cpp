// A server's "Content-Range" header, as a resumed download reads it.
#include "FuzzSupport.h"
#include "core/downloads/RangedDownloadTransfer.h"

using namespace mirl;

// Parses the input as a range, checks that its ends are in order and below any total, then checks
// that a 206 is appended at the range's own start and refused one byte later.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto range = parseContentRange(fuzz::text(data, size));
    if (!range) return 0;
    fuzz::require(range->first >= 0 && range->first <= range->last);
    fuzz::require(!range->total || range->last < *range->total);
    auto answer = rangedAnswer(206, range, range->first);
    fuzz::require(answer == RangedAnswer::append);
    fuzz::require(rangedAnswer(206, range, range->first + 1) == RangedAnswer::refuse);
    return 0;
}
