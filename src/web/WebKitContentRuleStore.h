#pragma once

#include <webkit/webkit.h>

#include <filesystem>

#include "core/privacy/ContentRuleStore.h"
#include "platform/GLibHandle.h"

namespace mirl {

// The engine's store of compiled content rule lists in a folder of its own (mode 0700), kept
// across runs so an unchanged list is found again instead of compiled.
class WebKitContentRuleStore final : public ContentRuleStore {
public:
    explicit WebKitContentRuleStore(const std::filesystem::path& folder);

    void lookUp(const std::string& identifier, std::function<void(ContentRuleListRef)> done) override;
    void compile(const std::string& identifier, std::string json,
                 std::function<void(ContentRuleListRef, std::exception_ptr)> done) override;
    void identifiers(std::function<void(std::vector<std::string>)> done) override;
    void remove(const std::string& identifier, std::function<void()> done) override;

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    GObjectRef<WebKitUserContentFilterStore> store_;
};

}  // namespace mirl
