/*
 * Checks that killing a program in the middle of replacing saved passwords loses no login.
 * FileLoginKeyring runs each keyring call as a load of the whole JSON file, a change in a
 * MemoryLoginKeyring and an atomic write back, so the file is the only state that outlives a kill.
 * The test fills that file with logins in two forms, lets killDuringWrites interrupt
 * PasswordVault::write, then reads every login back through the vault. After each check the file
 * is filled afresh, so runs don't build on each other.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/passwords/PasswordVault.h"
#include "support/KillDuringWrites.h"
#include "support/MemoryLoginKeyring.h"
#include "support/PasswordFakes.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// The login keyring as the secret service keeps it: each call is whole, read from the keyring's
// file and, when it changed something, written back atomically. A program killed between two
// calls leaves what the calls before it made.
class FileLoginKeyring final : public LoginKeyring {
public:
    explicit FileLoginKeyring(std::filesystem::path file) : file_(std::move(file)) {}

    std::vector<Item> items(const std::string& service) override { return load().items(service); }
    std::optional<Secret> find(const std::string& service, const std::string& account,
                               const std::string& marker) override {
        return load().find(service, account, marker);
    }
    bool contains(const std::string& service, const std::string& account) override {
        return load().contains(service, account);
    }
    void add(const std::string& service, const std::string& account, const std::string& marker,
             const std::string& label, const std::string& data) override {
        // If the memory keyring throws here, save is never reached and the file keeps its former
        // content. The other changing calls follow the same order.
        auto keyring = load();
        keyring.add(service, account, marker, label, data);
        save(keyring);
    }
    bool replace(const std::string& service, const std::string& account, const std::string& marker,
                 const std::string& label, const std::string& data) override {
        // Secret and label are two calls of the secret service.
        auto keyring = load();
        auto* item = current(keyring, service, account, marker);
        if (!item) return false;
        item->data = data;
        save(keyring);
        // Saving between the two changes lets a kill leave the new secret under the old label. The
        // reload replaces the vector that item points into, so the item has to be looked up again
        // before its label is set.
        keyring = load();
        if ((item = current(keyring, service, account, marker))) item->label = label;
        save(keyring);
        return true;
    }
    void removeOthers(const std::string& service, const std::string& account, const std::string& marker) override {
        auto keyring = load();
        keyring.removeOthers(service, account, marker);
        save(keyring);
    }
    void remove(const std::string& service, const std::string& account) override {
        auto keyring = load();
        keyring.remove(service, account);
        save(keyring);
    }
    void removeAll(const std::string& service) override {
        auto keyring = load();
        keyring.removeAll(service);
        save(keyring);
    }

    // Only the stored items reach the file; anything else a MemoryLoginKeyring holds starts fresh
    // at the next load. The test also calls this directly to reset the file in one write. dump()
    // throws on text that is not UTF-8, so items kept here must be valid UTF-8.
    void save(const test::MemoryLoginKeyring& keyring) {
        auto items = nlohmann::json::array();
        // A missing marker is written as JSON null rather than as an empty string, so that load
        // can tell an item without a marker from one whose marker is empty.
        for (const auto& item : keyring.stored)
            items.push_back({{"service", item.service},
                             {"account", item.account},
                             {"marker", item.marker ? nlohmann::json(*item.marker) : nlohmann::json()},
                             {"label", item.label},
                             {"data", item.data}});
        writeFileAtomically(file_, items.dump());
    }
    test::MemoryLoginKeyring load() const {
        test::MemoryLoginKeyring keyring;
        std::error_code error;
        // No file yet reads as an empty keyring, while a file that holds broken JSON makes parse
        // throw.
        if (!std::filesystem::exists(file_, error)) return keyring;
        for (const auto& item : nlohmann::json::parse(readFile(file_)))
            keyring.stored.push_back({item.at("service"), item.at("account"),
                                      item.at("marker").is_null() ? std::nullopt
                                                                  : std::optional<std::string>(item.at("marker")),
                                      item.at("label"), item.at("data")});
        return keyring;
    }

private:
    // Finds the item with exactly this marker. An empty optional never equals a string, so an item
    // without a marker is passed over and replace returns false for an account that has only such
    // an item. The pointer is valid only while the keyring's vector is unchanged.
    static test::MemoryLoginKeyring::Stored* current(test::MemoryLoginKeyring& keyring, const std::string& service,
                                                     const std::string& account, const std::string& marker) {
        for (auto& item : keyring.stored)
            if (item.service == service && item.account == account && item.marker == marker) return &item;
        return nullptr;
    }

    std::filesystem::path file_;
};

PasswordOffer login(const Uuid& profile, int index, const std::string& password, const std::string& title,
                    const std::string& notes) {
    return test::passwordOffer(profile, "https://site" + std::to_string(index) + ".example",
                               "user" + std::to_string(index), password, title, notes);
}

}  // namespace

// A kill at any moment of a replacing save, over items of the current form and of the older
// one, leaves every login listed once and readable, with its password from before the save or
// from a save the kill ended, never the new secret read in the older form.
TEST(PasswordVaultCrash, AKillDuringAReplacingSaveLeavesEveryLoginReadable) {
    test::TempDir folder;
    FileLoginKeyring keyring(folder / "keyring.json");
    const Uuid profile = Uuid::make();
    const int logins = 12;
    auto start = [&] {
        test::MemoryLoginKeyring first;
        // Even logins are written through the vault in the current form. Odd ones are pushed in by
        // hand with no marker and the bare password as data, which the vault reads as the older
        // form.
        for (int i = 0; i < logins; ++i) {
            auto before = login(profile, i, "before " + std::to_string(i), "", "");
            if (i % 2 == 0)
                PasswordVault::write(first, before, false);
            else
                first.stored.push_back({PasswordVault::service(profile), before.origin + "\n" + before.username,
                                        std::nullopt, "someone else", before.password});
        }
        keyring.save(first);
    };
    start();
    // Advanced only after a check, so all rounds of one run share a starting point. At round 0 the
    // runs begin at logins 0, 5, 10, 3 and so on; as 5 and 12 have no common factor, twelve runs
    // in a row begin at twelve different logins.
    int nextRun = 0;
    test::killDuringWrites(
        80, 20261230,
        [&](int round) {
            // Each run starts at other logins, so the older form is replaced in many of them.
            int index = (nextRun * 5 + round) % logins;
            auto mark = std::to_string(round);
            PasswordVault::write(keyring, login(profile, index, "new " + mark, "title " + mark, "notes " + mark),
                                 true);
        },
        [&](int run) {
            auto entries = PasswordVault::readEntries(keyring, profile);
            ASSERT_EQ(entries.size(), static_cast<std::size_t>(logins)) << "run " << run;
            for (const auto& entry : entries) {
                // The title is not compared with the password's number, because the label is
                // written after the secret: a kill between them leaves a new password with the
                // title from before.
                EXPECT_TRUE(entry.title.empty() || entry.title.starts_with("title ")) << "run " << run;
                PasswordSecret secret;
                ASSERT_NO_THROW(secret = PasswordVault::readSecret(keyring, profile, entry.origin, entry.username))
                    << "run " << run << " " << entry.username;
                if (secret.password.starts_with("new ")) {
                    // Password and notes share one data string, so they must come from the same
                    // save: "new 17" goes with "notes 17".
                    EXPECT_EQ(secret.notes, "notes " + secret.password.substr(4)) << "run " << run;
                } else {
                    // The user name's number gives the first password: user3 must still have
                    // "before 3". A new secret taken for the older form would be read as its whole
                    // JSON text, land in this branch and fail here.
                    EXPECT_EQ(secret.password, "before " + entry.username.substr(4)) << "run " << run;
                    EXPECT_EQ(secret.notes, "") << "run " << run;
                }
            }
            ++nextRun;
            start();
        });
}
