#include "core/ai/ChatArchive.h"

namespace mirl {

void ChatArchive::deleteChat(const Uuid&) {}

void ChatArchive::deleteChats(const Uuid&) {}

void ChatArchive::eraseProfileData(const Uuid& profileID, Completion done) {
    try {
        deleteChats(profileID);
    } catch (...) {
        return done(std::current_exception());
    }
    done(nullptr);
}

}  // namespace mirl
