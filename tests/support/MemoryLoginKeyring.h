/*
 * Holds items in one vector that tests can edit directly, and answers by scanning it from the
 * front. A service and account may have several items, told apart by marker, and add() appends
 * without looking for an equal one. The overridden methods first pass through fail() or
 * failWrite(), so a simulated failure leaves the stored items untouched.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/passwords/LoginKeyring.h"

namespace mirl::test {

// Login keyring items in memory, in the order they were added; a failure can be set per call.
class MemoryLoginKeyring final : public LoginKeyring {
public:
    struct Stored {
        std::string service, account;
        // Empty for an item without a marker, which then equals no marker string, not even an
        // empty one.
        std::optional<std::string> marker;
        std::string label, data;
    };
    std::vector<Stored> stored;
    // Every call fails while set; `failingWrites` fails only add and replace.
    bool failing = false;
    bool failingWrites = false;
    // Counts attempts to add or replace, including those refused by failingWrites but not those
    // stopped by failing.
    int writes = 0;

    std::vector<Item> items(const std::string& service) override {
        fail();
        std::vector<Item> out;
        for (const auto& item : stored)
            if (item.service == service) out.push_back({item.account, item.marker, item.label});
        return out;
    }
    // The first item for the account is kept as a fallback until an exact marker turns up. With
    // markers a and b stored in that order, asking for b returns the second and asking for c
    // returns the first; the marker in the result tells the caller which it got.
    std::optional<Secret> find(const std::string& service, const std::string& account,
                               const std::string& marker) override {
        fail();
        Stored* chosen = nullptr;
        for (auto& item : stored)
            if (item.service == service && item.account == account && (!chosen || item.marker == marker)) {
                chosen = &item;
                if (item.marker == marker) break;
            }
        if (chosen) return Secret{chosen->data, chosen->marker};
        return std::nullopt;
    }
    bool contains(const std::string& service, const std::string& account) override {
        fail();
        return lookup(service, account) != nullptr;
    }
    void add(const std::string& service, const std::string& account, const std::string& marker,
             const std::string& label, const std::string& data) override {
        failWrite();
        stored.push_back({service, account, marker, label, data});
    }
    bool replace(const std::string& service, const std::string& account, const std::string& marker,
                 const std::string& label, const std::string& data) override {
        failWrite();
        for (auto& item : stored)
            if (item.service == service && item.account == account && item.marker == marker) {
                item.label = label;
                item.data = data;
                return true;
            }
        // A miss adds nothing, though it has already counted as a write.
        return false;
    }
    void removeOthers(const std::string& service, const std::string& account, const std::string& marker) override {
        fail();
        // An item without a marker differs from every marker, so it is removed too.
        std::erase_if(stored, [&](const Stored& item) {
            return item.service == service && item.account == account && item.marker != marker;
        });
    }
    void remove(const std::string& service, const std::string& account) override {
        fail();
        std::erase_if(stored, [&](const Stored& item) { return item.service == service && item.account == account; });
    }
    void removeAll(const std::string& service) override {
        fail();
        std::erase_if(stored, [&](const Stored& item) { return item.service == service; });
    }

    // Bypasses the failure flags. The pointer goes into the vector, so adding or removing items
    // can invalidate it.
    Stored* lookup(const std::string& service, const std::string& account) {
        for (auto& item : stored)
            if (item.service == service && item.account == account) return &item;
        return nullptr;
    }

private:
    void fail() const {
        if (failing) throw LoginKeyringError("the login keyring couldn’t answer: test failure");
    }
    void failWrite() {
        fail();
        ++writes;
        if (failingWrites) throw LoginKeyringError("the login keyring couldn’t save a password: test failure");
    }
};

}  // namespace mirl::test
