#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "core/library/HistoryCalendar.h"
#include "platform/LibraryFileCache.h"

using namespace mirl;

namespace {

// What the process holds resident of the files whose names begin with `prefix`, in KiB.
long residentKiBOf(const std::string& prefix) {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inFile = false;
    long total = 0;
    while (std::getline(maps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            if (inFile) total += std::stol(line.substr(4));
        } else if (auto space = line.find(' '); space != std::string::npos && line.find('-') < space) {
            auto slash = line.rfind('/');
            inFile = slash != std::string::npos && line.compare(slash + 1, prefix.size(), prefix) == 0;
        }
    }
    return total;
}

bool names(const std::vector<std::filesystem::path>& paths, const std::string& prefix) {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const auto& path) { return path.filename().string().starts_with(prefix); });
}

}  // namespace

// The calendar's libraries are read into the system's cache without a page of them becoming the
// process's; the calendar's first use then maps what it reads, which the measure above sees.
TEST(LibraryFileCache, ReadsTheCalendarsLibrariesAheadWithoutMappingThem) {
    const long before = residentKiBOf("libicudata.so");
    auto asked = readAheadCalendarLibraries();
    EXPECT_TRUE(names(asked, "libicudata.so"));
    EXPECT_TRUE(names(asked, "libicui18n.so"));
    EXPECT_TRUE(names(asked, "libicuuc.so"));
    for (const auto& path : asked) EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_EQ(residentKiBOf("libicudata.so"), before);

    loadCalendarData(HistoryCalendar::current());
    EXPECT_GT(residentKiBOf("libicudata.so"), before);
}

TEST(LibraryFileCache, AsksForEachLoadedLibraryNamedOnceAndForNoOther) {
    struct Case {
        std::vector<std::string_view> prefixes;
        std::size_t files;
    };
    const Case cases[] = {
        {{"libc.so"}, 1},
        {{"libc.so", "libc.so"}, 1},
        {{"libicuuc.so", "libc.so"}, 2},
        {{"libmirl-no-such-library.so"}, 0},
        {{}, 0},
    };
    for (const auto& c : cases) {
        auto asked = readAheadLoadedLibraries(c.prefixes);
        EXPECT_EQ(asked.size(), c.files) << (c.prefixes.empty() ? "" : c.prefixes.front());
    }
}
