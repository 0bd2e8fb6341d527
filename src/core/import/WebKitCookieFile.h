#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/import/ImportPreview.h"

namespace mirl {

// The cookies of a WebKit binary cookie file ("Cookies.binarycookies"), at most 10,000 in file
// order. A broken header or page table fails the file; a damaged page or record is skipped.
std::vector<CookieTransfer> readWebKitCookies(const std::filesystem::path& file);
std::vector<CookieTransfer> readWebKitCookieBytes(std::string_view bytes);

}  // namespace mirl
