// The login keyring's items and secrets as another program may have left them: accounts, markers
// and secrets from the input. The vault lists only valid logins, sorted by origin, and reads a
// secret or fails with its own error.
#include <algorithm>

#include "FuzzSupport.h"
#include "core/passwords/LoginKeyring.h"
#include "core/passwords/PasswordVault.h"

using namespace mirl;

namespace {

// Items from lines of the input: account (its line feed written as a tab), marker, label,
// secret, each four lines one item; an empty marker line is an item without a marker.
class InputKeyring final : public LoginKeyring {
public:
    struct Stored {
        Item item;
        Secret secret;
    };
    std::vector<Stored> stored;

    std::vector<Item> items(const std::string&) override {
        std::vector<Item> all;
        for (const auto& s : stored) all.push_back(s.item);
        return all;
    }
    std::optional<Secret> find(const std::string&, const std::string& account, const std::string& marker) override {
        const Secret* first = nullptr;
        for (const auto& s : stored)
            if (s.item.account == account) {
                if (s.item.marker == marker) return s.secret;
                if (!first) first = &s.secret;
            }
        if (first) return *first;
        return std::nullopt;
    }
    bool contains(const std::string&, const std::string& account) override {
        for (const auto& s : stored)
            if (s.item.account == account) return true;
        return false;
    }
    void add(const std::string&, const std::string&, const std::string&, const std::string&,
             const std::string&) override {}
    bool replace(const std::string&, const std::string&, const std::string&, const std::string&,
                 const std::string&) override {
        return false;
    }
    void removeOthers(const std::string&, const std::string&, const std::string&) override {}
    void remove(const std::string&, const std::string&) override {}
    void removeAll(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::text(data, size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; lines.size() < 64;) {
        auto end = input.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(input.substr(start));
            break;
        }
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    InputKeyring keyring;
    for (std::size_t i = 0; i + 3 < lines.size(); i += 4) {
        std::string account = lines[i];
        std::replace(account.begin(), account.end(), '\t', '\n');
        std::optional<std::string> marker;
        if (!lines[i + 1].empty()) marker = lines[i + 1];
        keyring.stored.push_back({{account, marker, lines[i + 2]}, {lines[i + 3], marker}});
    }
    Uuid profile;
    std::vector<PasswordEntry> entries;
    try {
        entries = PasswordVault::readEntries(keyring, profile);
    } catch (const PasswordVaultError&) {
        return 0;
    }
    fuzz::require(std::is_sorted(entries.begin(), entries.end(),
                                 [](const auto& a, const auto& b) { return a.origin < b.origin; }));
    for (const auto& entry : entries) {
        fuzz::require(entry.account == entry.origin + "\n" + entry.username);
        entry.displayName();
        try {
            PasswordVault::readSecret(keyring, profile, entry.origin, entry.username);
        } catch (const PasswordVaultError&) {
        }
    }
    return 0;
}
