#include "core/ai/ChatArchive.h"

namespace mirl {

void ChatArchive::deleteChat(const Uuid&) {}

void ChatArchive::deleteChats(const Uuid&) {}

}  // namespace mirl
