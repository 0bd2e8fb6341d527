#pragma once

#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/base/Lifetime.h"
#include "core/privacy/ContentRuleStore.h"
#include "platform/GLibHandle.h"

namespace mirl {

class BackgroundQueue;
class MainQueue;

// The engine keeps the list of an identifier in a file of its folder named so.
inline constexpr std::string_view compiledListFilePrefix = "ContentRuleList-";
// Beside each compiled list that comes with the program, the SHA-256 of its bytes in
// lower-case hexadecimal (and a line feed), in a file of the list's name with this ending.
inline constexpr std::string_view compiledListDigestSuffix = ".sha256";

// The compiled lists that come with the program, and the queues that copy them into a store
// off the main thread.
struct ShippedContentRules {
    std::filesystem::path folder;
    BackgroundQueue* background = nullptr;
    MainQueue* mainQueue = nullptr;
};

// Copies the compiled list of `identifier` from `shippedFolder` into `storeFolder` (under a
// temporary name, then renamed) when it is there and its bytes match the digest beside it:
// whether it did. A damaged or partial copy is never put in the store. Never throws.
bool seedCompiledContentRuleList(const std::filesystem::path& shippedFolder,
                                 const std::filesystem::path& storeFolder, const std::string& identifier);

// Removes the hidden temporary files that a seed stopped in the middle of its copy left in
// `storeFolder` (those of a stale age only: a younger one may be another launch's copy in
// progress); the engine's own files stay. Returns how many went; never throws.
std::size_t removeStaleSeedTemporaries(const std::filesystem::path& storeFolder);

// The engine's store of compiled content rule lists in a folder of its own (mode 0700), kept
// across runs so an unchanged list is found again instead of compiled; seeded from the compiled
// lists that come with the program, when it is given them.
class WebKitContentRuleStore final : public ContentRuleStore {
public:
    explicit WebKitContentRuleStore(const std::filesystem::path& folder, ShippedContentRules shipped = {});

    void lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) override;
    void compile(const std::string& identifier, std::string json,
                 std::function<void(ContentRuleListRef, std::exception_ptr)> done) override;
    void identifiers(std::function<void(std::vector<std::string>)> done) override;
    void remove(const std::string& identifier, std::function<void()> done) override;
    void seed(const std::string& identifier, std::function<void(bool seeded)> done) override;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    ShippedContentRules shipped_;
    GObjectRef<WebKitUserContentFilterStore> store_;
    // Whether this start has cleared the folder of a cut-short copy's leftovers.
    std::shared_ptr<std::once_flag> tidied_ = std::make_shared<std::once_flag>();
    Lifetime<WebKitContentRuleStore> lifetime_{this};
};

}  // namespace mirl
