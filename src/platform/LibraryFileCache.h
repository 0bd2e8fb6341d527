#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace mirl {

// Has the system read the files of the loaded libraries whose names begin with one of
// `prefixes` ("libicudata.so") into its file cache, without mapping a page of them into the
// process: a later first use (the calendar's data for the history) finds them read, while a start
// that never uses them holds none of them. Gives the files it asked for; may block on the disk,
// so it runs on a worker.
std::vector<std::filesystem::path> readAheadLoadedLibraries(const std::vector<std::string_view>& prefixes);

// The locale library's code and data that the history's calendar reads.
std::vector<std::filesystem::path> readAheadCalendarLibraries();

}  // namespace mirl
