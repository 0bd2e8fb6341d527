#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/import/ImportPreview.h"

namespace mirl {

// The cookies of a WebKit binary cookie file ("Cookies.binarycookies"), at most 10,000 in file
// order. A broken header or page table fails the file; a damaged page or record is skipped.
// The readable cookies past the limit are counted into `leftOut` when it is given.
std::vector<CookieTransfer> readWebKitCookies(const std::filesystem::path& file,
                                              std::size_t* leftOut = nullptr);
std::vector<CookieTransfer> readWebKitCookieBytes(std::string_view bytes, std::size_t* leftOut = nullptr);

}  // namespace mirl
