// The saved chats as the archive reads them: an opened archive's list, read, written and read
// again to the same list; and a synced chat as a merge reads it once its seal is opened, which
// either merges or throws and leaves the archive as it was.
#include "FuzzSupport.h"
#include "core/ai/ChatArchive.h"
#include "core/base/Json.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    try {
        auto chats = decodeSavedChats(text);
        fuzz::require(decodeSavedChats(encodeSavedChats(chats)) == chats);
    } catch (const JsonError&) {  // a write error is one too
    }

    auto split = fuzz::lineAndRest(text);
    const auto& folder = fuzz::scratchFolder();
    std::filesystem::remove(folder / chatArchiveFileName);
    ChatArchive archive(folder, nullptr, nullptr, std::nullopt,
                        [](bool, bool) { return std::string(32, '\x2a'); });
    auto profile = *Uuid::fromString("00000000-0000-0000-0000-000000000001");
    SyncDocument document;
    // The first line picks a compressed or a raw rest: raw bytes test the inflater itself.
    std::string payload = split.line == "raw" ? std::string(split.rest) : deflateRaw(split.rest);
    document.fields["6F9619FF-8B86-D011-B42D-00C04FC964FF"] =
        SyncField{Bytes{archive.seal(payload, true)}, {}};
    try {
        archive.importSyncPayloads(document, profile);
        fuzz::require(archive.chats->size() == 1);
        fuzz::require(archive.chats.get()[0].turns.size() <= savedChatTurnLimit);
    } catch (const std::exception&) {
        fuzz::require(archive.chats->empty());
    }
    return 0;
}
