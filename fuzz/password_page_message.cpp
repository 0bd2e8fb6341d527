// A password message is whatever a page's script posted: it must either be refused or give
// values within the checks the window relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/JsonValue.h"
#include "core/base/UnicodeText.h"
#include "core/passwords/LoginChecks.h"
#include "core/passwords/PasswordPageMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    mirl::JsonValue body;
    try {
        body = mirl::parseJson(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    mirl::passwordMessageKind(body);
    if (auto name = mirl::rememberedUsername(body)) {
        auto count = mirl::characterCount(*name);
        if (count < 1 || count > 256) __builtin_trap();
    }
    for (auto pending : {std::optional<std::string>(), std::optional<std::string>("remembered")})
        if (auto login = mirl::capturedLogin(body, true, std::nullopt, pending))
            if (!mirl::isValidLoginUsername(login->username) || !mirl::isStorablePassword(login->password))
                __builtin_trap();
    if (auto request = mirl::fillOfferRequest(body, true)) {
        if (!mirl::isPasswordTargetID(request->targetID)) __builtin_trap();
        const auto& a = request->anchor;
        for (double number : {a.x, a.y, a.width, a.height, a.viewportWidth, a.viewportHeight})
            if (!std::isfinite(number) || std::fabs(number) >= 1'000'000) __builtin_trap();
        if (a.width < 2 || a.height < 2) __builtin_trap();
    }
    return 0;
}
