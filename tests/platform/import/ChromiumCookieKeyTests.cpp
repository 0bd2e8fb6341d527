#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "core/import/BrowserDatabases.h"
#include "core/import/ImportFixtures.h"
#include "core/import/ImportSource.h"
#include "platform/ChromiumCookieKey.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

// Chromium's schema, as the browser stores its password in the session's secret service.
const SecretSchema* chromiumSchema() { return chromiumPasswordSchema(chromiumPasswordSchemas[0]); }

// Runs against the test session's real secret service (a throw-away gnome-keyring).
class ChromiumCookieKeyTest : public ::testing::Test {
protected:
    void store(const char* application, const char* label, const char* password) {
        GError* error = nullptr;
        ASSERT_TRUE(secret_password_store_sync(chromiumSchema(), SECRET_COLLECTION_DEFAULT, label, password,
                                               nullptr, &error, "application", application, nullptr));
        stored.push_back(application);
    }
    ~ChromiumCookieKeyTest() override {
        for (const auto& application : stored)
            secret_password_clear_sync(chromiumSchema(), nullptr, nullptr, "application", application.c_str(),
                                       nullptr);
    }
    std::vector<std::string> stored;
};

TEST_F(ChromiumCookieKeyTest, TakesTheItemOfTheBrowsersLabel) {
    store("chromium", "Chromium Safe Storage", "chromium-password");
    store("brave", "Brave Safe Storage", "brave-password");
    EXPECT_EQ(readChromiumCookieKey("Chromium Safe Storage"), "chromium-password");
    EXPECT_EQ(readChromiumCookieKey("Brave Safe Storage"), "brave-password");
    EXPECT_EQ(test::importFailureText([] { readChromiumCookieKey("Brave Beta Safe Storage"); }),
              "The cookie key wasn’t available (-25300). History and bookmarks can still be imported.");
    EXPECT_EQ(test::importFailureText([] { readChromiumCookieKey(""); }),
              "This browser has no supported cookie key.");
}

TEST_F(ChromiumCookieKeyTest, TheKeyFromTheSecretServiceReadsProtectedCookies) {
    store("chrome", "Chrome Safe Storage", "the-browsers-password");
    test::TempDir home;
    auto folder = home / "Default";
    auto v11 = *encryptChromiumCookieForTesting("eleven", ".v11.test", "v11", "the-browsers-password", true);
    test::makeDatabase(
        folder / "Cookies",
        "CREATE TABLE meta(key TEXT, value TEXT); INSERT INTO meta VALUES('version','24');"
        "CREATE TABLE cookies(name TEXT, value TEXT, host_key TEXT, path TEXT, is_secure INTEGER, "
        "is_httponly INTEGER, expires_utc INTEGER, encrypted_value BLOB);"
        "INSERT INTO cookies VALUES('eleven','','.v11.test','/',0,0,0," +
            test::sqlBlob(v11) + ");");
    EXPECT_EQ(readImportSource(folder)[0].cookies.size(), 0u);
    auto unlocked = readImportSource(folder, readChromiumCookieKey("Chrome Safe Storage"));
    ASSERT_EQ(unlocked[0].cookies.size(), 1u);
    EXPECT_EQ(unlocked[0].cookies[0].value, "eleven");
}

}  // namespace
}  // namespace mirl
