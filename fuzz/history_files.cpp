// A profile's history files: the whole file (the input's first line) and its journal (the
// rest), read as a launch reads them; what was read is written whole and reads back the same,
// and the reader made for the whole file's form makes of it what the general reader makes.
#include <algorithm>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "core/base/Json.h"
#include "core/session/HistoryFiles.h"

using namespace mirl;

namespace {

// What a reading gave: its visits and generation, or the error it threw.
struct Reading {
    std::optional<HistoryFileContents> contents;
    std::string error;
};

Reading readWhole(std::string_view whole, HistoryFileReading reading) {
    Reading result;
    try {
        result.contents = decodeHistoryFiles(whole, std::nullopt, reading);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::lineAndRest(fuzz::text(data, size));
    auto shaped = readWhole(input.line, HistoryFileReading::shaped);
    auto general = readWhole(input.line, HistoryFileReading::general);
    fuzz::require(shaped.error == general.error);
    fuzz::require(shaped.contents.has_value() == general.contents.has_value());
    if (general.contents) {
        fuzz::require(shaped.contents->visits == general.contents->visits);
        fuzz::require(shaped.contents->generation == general.contents->generation);
        fuzz::require(shaped.contents->exact == general.contents->exact);
    }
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
