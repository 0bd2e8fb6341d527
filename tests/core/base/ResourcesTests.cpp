#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/base/Resources.h"

using namespace mirl;

namespace {

// The resource's bytes where the program's image holds them.
std::string_view imageBytes(const std::string& path) {
    GBytes* bytes = g_resources_lookup_data(("/app/quorvel/mirl/" + path).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                            nullptr);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The bytes stay with the bundle, which the program keeps registered.
    g_bytes_unref(bytes);
    return {data, size};
}

// The pages wholly inside `bytes`, by index.
std::pair<std::uintptr_t, std::uintptr_t> pageRange(std::string_view bytes) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return {(reinterpret_cast<std::uintptr_t>(bytes.data()) + page - 1) / page,
            (reinterpret_cast<std::uintptr_t>(bytes.data()) + bytes.size()) / page};
}

std::size_t wholePages(std::string_view bytes) {
    auto [begin, end] = pageRange(bytes);
    return end > begin ? end - begin : 0;
}

// How many of the pages wholly inside `bytes` are mapped into the process now.
std::size_t mappedPages(std::string_view bytes) {
    auto [begin, end] = pageRange(bytes);
    // One entry of 64 bits per page; the top bit says it is present.
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY);
    EXPECT_GE(pagemap, 0);
    std::size_t mapped = 0;
    for (auto index = begin; index < end; ++index) {
        std::uint64_t entry = 0;
        EXPECT_EQ(::pread(pagemap, &entry, sizeof entry, static_cast<off_t>(index * sizeof entry)),
                  static_cast<ssize_t>(sizeof entry));
        if (entry >> 63) ++mapped;
    }
    ::close(pagemap);
    return mapped;
}

}  // namespace

// The shipped blocker list is read once at every start and parsed into the blocker's own lists.
TEST(Resources, ALargeResourceCopiedOutLeavesNoPagesOfTheProgramMappedAndReadsTheSameAgain) {
    auto first = resourceBytes("adblock-domains.txt");
    ASSERT_TRUE(first);
    ASSERT_GT(first->size(), 1'000'000u);
    auto image = imageBytes("adblock-domains.txt");
    ASSERT_EQ(image.size(), first->size());
    EXPECT_EQ(mappedPages(image), 0u);

    // Touched again, the pages come back from the file with the same bytes.
    EXPECT_EQ(image.substr(0, 4096), first->substr(0, 4096));
    EXPECT_GT(mappedPages(image), 0u);
    auto second = resourceBytes("adblock-domains.txt");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(mappedPages(image), 0u);
}

TEST(Resources, ASmallResourceKeepsItsPages) {
    auto list = resourceBytes("top-level-domains.txt");
    ASSERT_TRUE(list);
    auto image = imageBytes("top-level-domains.txt");
    ASSERT_EQ(image.size(), list->size());
    // Copying it out touched every page it covers, and they stay.
    EXPECT_EQ(mappedPages(image), wholePages(image));
    EXPECT_GT(wholePages(image), 0u);
}
