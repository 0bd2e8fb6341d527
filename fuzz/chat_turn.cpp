// A saved chat turn, as saved and synced chats hold it: read, written and read again to the same
// turn; and a provider's model list read as the catalogue reads it.
#include "FuzzSupport.h"
#include "core/ai/ChatModel.h"
#include "core/ai/ChatTurn.h"
#include "core/base/Json.h"
#include "core/base/JsonValue.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto text = fuzz::text(data, size);
    try {
        auto turn = decodeDocument<ChatTurn>(text);
        fuzz::require(decodeDocument<ChatTurn>(encodeDocument(turn)) == turn);
    } catch (const JsonError&) {
    } catch (const JsonWriteError&) {
    }
    try {
        JsonValue value = parseJson(text);
        if (!value.isArray()) return 0;
        std::vector<JsonValue> entries(value.asArray().begin(), value.asArray().end());
        auto models = ChatModel::parseCatalog(entries);
        fuzz::require(models.size() <= entries.size());
        for (const auto& model : models) fuzz::require(!model.id.empty() && !model.name.empty());
    } catch (const JsonError&) {
    }
    return 0;
}
