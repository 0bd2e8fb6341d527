/*
 * Stores secrets in a public map keyed by service and account, which a test can fill or inspect
 * directly. Every method first looks at real and hands the call over when it is set, then looks at
 * failing and throws, and only then touches the map. A forwarded call is therefore unaffected by
 * failing and leaves items and reads alone.
 */
#pragma once

#include <map>
#include <utility>

#include "core/base/Keychain.h"

namespace mirl::test {

// Items in memory; or, with `real` set, every call goes to that keychain (a test of the program
// against the session's own secret service).
class MemoryKeychain final : public Keychain {
public:
    void save(const std::string& service, const std::string& account, std::string_view secret) override {
        if (real) return real->save(service, account, secret);
        if (failing) throw KeychainError("the keychain couldn’t save an item: test failure");
        // Saving again under the same pair overwrites the earlier secret.
        items[{service, account}] = std::string(secret);
    }
    std::optional<std::string> read(const std::string& service, const std::string& account) override {
        if (real) return real->read(service, account);
        if (failing) throw KeychainError("the keychain couldn’t read an item: test failure");
        // A lookup that finds nothing counts too; one that throws or is forwarded doesn't.
        ++reads;
        auto it = items.find({service, account});
        if (it == items.end()) return std::nullopt;
        return it->second;
    }
    void remove(const std::string& service, const std::string& account) override {
        if (real) return real->remove(service, account);
        if (failing) throw KeychainError("the keychain couldn’t remove an item: test failure");
        items.erase({service, account});
    }
    std::vector<std::string> accounts(const std::string& service) override {
        if (real) return real->accounts(service);
        if (failing) throw KeychainError("the keychain couldn’t list items: test failure");
        // The map's order gives the accounts sorted by name, not by when they were saved.
        std::vector<std::string> out;
        for (const auto& [key, secret] : items)
            if (key.first == service) out.push_back(key.second);
        return out;
    }
    void removeAll(const std::string& service) override {
        if (real) return real->removeAll(service);
        if (failing) throw KeychainError("the keychain couldn’t remove items: test failure");
        std::erase_if(items, [&](const auto& item) { return item.first.first == service; });
    }

    std::map<std::pair<std::string, std::string>, std::string> items;
    bool failing = false;  // every call fails while set
    // Not owned: it must outlive its use here.
    Keychain* real = nullptr;
    int reads = 0;
};

}  // namespace mirl::test
