// libcurl for the program's own requests, loaded when the first of them needs the network.
#include "core/network/CurlLibrary.h"

namespace {
const mirl::CurlLibrary table{MIRL_CURL_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
