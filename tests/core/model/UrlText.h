#pragma once

#include <optional>
#include <string>

#include "core/base/UrlValue.h"

namespace mirl::test {

// An address as text, for comparing with what a table expects.
inline std::optional<std::string> urlText(const std::optional<Url>& url) {
    if (!url) return std::nullopt;
    return url->absoluteString();
}

}  // namespace mirl::test
