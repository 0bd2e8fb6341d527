/*
 * Checks which texts serviceOrigin accepts as an origin, and that ChatGPTEndpoints::fromDefaults
 * uses a stored origin only when it is usable.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatGPTEndpoints.h"
#include "support/MemoryUserDefaults.h"

using namespace mirl;

namespace {

TEST(ChatGPTEndpoints, OriginsAreHttpsOrLoopbackHttpOnly) {
    struct Case {
        const char* text;
        std::optional<std::string> origin;
    };
    // A final slash is dropped and a port is kept. Plain http is accepted for loopback hosts
    // alone, so a private network address is refused too. A user name, a path or a query refuses
    // the whole text instead of being trimmed away, and a text without a scheme is no origin.
    const Case cases[] = {
        {"https://auth.example", "https://auth.example"},
        {"https://auth.example/", "https://auth.example"},
        {"https://auth.example:8443", "https://auth.example:8443"},
        {"http://127.0.0.1:4100", "http://127.0.0.1:4100"},
        {"http://localhost:4100/", "http://localhost:4100"},
        {"http://[::1]:4100", "http://[::1]:4100"},
        {"http://auth.example", std::nullopt},
        {"http://10.0.0.2", std::nullopt},
        {"https://user@auth.example", std::nullopt},
        {"https://auth.example/v1", std::nullopt},
        {"https://auth.example?x=1", std::nullopt},
        {"ftp://auth.example", std::nullopt},
        {"auth.example", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(serviceOrigin(c.text), c.origin) << c.text;
}

TEST(ChatGPTEndpoints, TheSettingsReplaceTheDefaultsWhenTheyAreUsable) {
    test::MemoryUserDefaults defaults;
    // With nothing stored, the built-in origins apply.
    ChatGPTEndpoints real = ChatGPTEndpoints::fromDefaults(defaults);
    EXPECT_EQ(real.authOrigin, "https://auth.openai.com");
    EXPECT_EQ(real.responsesURL().absoluteString(), "https://api.openai.com/v1/responses");
    EXPECT_EQ(real.usageSettingsURL(), "https://chatgpt.com/settings/usage");
    // One usable value and two unusable ones: plain http to a host that isn't loopback, and a
    // number where text is expected. Each setting falls back on its own, so the bad two don't undo
    // the good one.
    defaults.set(ChatGPTEndpoints::apiOriginKey, JsonValue("http://127.0.0.1:4100"));
    defaults.set(ChatGPTEndpoints::authOriginKey, JsonValue("http://auth.example"));
    defaults.set(ChatGPTEndpoints::webOriginKey, JsonValue(7));
    ChatGPTEndpoints local = ChatGPTEndpoints::fromDefaults(defaults);
    EXPECT_EQ(local.responsesURL().absoluteString(), "http://127.0.0.1:4100/v1/responses");
    EXPECT_EQ(local.modelsURL().absoluteString(), "http://127.0.0.1:4100/v1/models");
    EXPECT_EQ(local.authOrigin, "https://auth.openai.com");
    EXPECT_EQ(local.webOrigin, "https://chatgpt.com");
}

}  // namespace
