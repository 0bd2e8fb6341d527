#pragma once

#include <filesystem>

#include "core/base/ProfileDataOwner.h"
#include "core/base/Uuid.h"

namespace mirl {

// The saved chats, sealed in "chats-v1.encrypted" of the data folder. Deliberately minimal
// until the chat task lands: no chat is saved yet, so deleting finds nothing to remove.
class ChatArchive : public ProfileDataOwner {
public:
    explicit ChatArchive(std::filesystem::path directory) : directory_(std::move(directory)) {}
    virtual ~ChatArchive() = default;

    // Remove one saved chat, or every saved chat of a profile, and write the archive; a
    // failed write is thrown.
    virtual void deleteChat(const Uuid& id);
    virtual void deleteChats(const Uuid& profileID);
    // A deleted profile's saved chats go with the rest of its data.
    void eraseProfileData(const Uuid& profileID, Completion done) override;

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::filesystem::path directory_;
};

}  // namespace mirl
