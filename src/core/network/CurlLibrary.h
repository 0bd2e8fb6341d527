#pragma once

#include <curl/curl.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What the program calls of libcurl, from the module "curl" loaded when a request first needs the
// network (sync, the AI providers, the domain list, downloads of updates and assets): libcurl and
// the libraries it brings are not loaded at every start.
// clang-format off
#define MIRL_CURL_FUNCTIONS(F) \
    F(curl_easy_cleanup) \
    F(curl_easy_getinfo) \
    F(curl_easy_init) \
    F(curl_easy_setopt) \
    F(curl_easy_strerror) \
    F(curl_free) \
    F(curl_global_init) \
    F(curl_multi_add_handle) \
    F(curl_multi_cleanup) \
    F(curl_multi_info_read) \
    F(curl_multi_init) \
    F(curl_multi_perform) \
    F(curl_multi_poll) \
    F(curl_multi_remove_handle) \
    F(curl_multi_wakeup) \
    F(curl_slist_append) \
    F(curl_slist_free_all) \
    F(curl_url) \
    F(curl_url_cleanup) \
    F(curl_url_get) \
    F(curl_url_set)
// clang-format on

struct CurlLibrary {
    MIRL_CURL_FUNCTIONS(MIRL_MODULE_MEMBER)
};

// The loaded library's functions; throws FeatureUnavailable when the module or libcurl is missing.
const CurlLibrary& libcurl();

}  // namespace mirl
