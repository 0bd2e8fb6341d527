// A profile's history files: the whole file (the input's first line) and its journal (the
// rest), read as a launch reads them; what was read is written whole and reads back the same.
#include <algorithm>

#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/session/HistoryFiles.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::lineAndRest(fuzz::text(data, size));
    try {
        auto contents = decodeHistoryFiles(input.line, input.rest);
        fuzz::require(contents.visits.size() <= historyLimit);
        fuzz::require(contents.journalBytes <= input.rest.size());
        fuzz::require(!(contents.journalUsable && contents.journalProblem));
        std::vector<Visit> kept;
        std::copy_if(contents.visits.begin(), contents.visits.end(), std::back_inserter(kept), isStorableVisit);
        auto generation = Uuid::make();
        auto again = decodeHistoryFiles(encodeWholeHistory(generation, contents.visits),
                                        std::string_view(encodeJournalStart(generation)));
        fuzz::require(again.visits == kept);
        fuzz::require(again.journalUsable && !again.journalProblem);
    } catch (const JsonError&) {
    } catch (const HistoryFileError&) {
    }
    return 0;
}
