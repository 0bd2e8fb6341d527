#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/base/AtomicFile.h"
#include "core/base/UrlValue.h"

namespace mirl::test {

// A file of the icon fixtures, read whole.
inline std::string fixture(const char* name) {
    return readFile(std::string(MIRL_TESTS_DIR "/core/sites/fixtures/") + name);
}

// A written address, parsed; a text that is no address fails the test.
inline Url url(const std::string& text) {
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*Url::parse("about:blank"));
}

}  // namespace mirl::test
