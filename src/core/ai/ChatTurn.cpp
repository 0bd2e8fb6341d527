/*
 * Converts a chat turn to JSON and back through one shared list of keys and members. Both
 * directions walk that list, so writing and reading can't drift apart when a field is added.
 */
#include "core/ai/ChatTurn.h"

#include "core/base/Json.h"

namespace mirl {

namespace {

// Generic parameters let the same list take a const turn for writing and a mutable one for
// reading. The quoted names are the keys in saved chats, so a renamed key no longer finds its
// stored value.
constexpr auto turnFields = [](auto& field, auto& turn) {
    field("id", turn.id);
    field("query", turn.query);
    field("text", turn.text);
    field("citations", turn.citations);
    field("complete", turn.complete);
    field("error", turn.error);
    field("phase", turn.phase);
    field("sources", turn.sources);
    field("searchQuery", turn.searchQuery);
    field("provider", turn.provider);
    field("externalSources", turn.externalSources);
    field("context", turn.context);
    field("webQuery", turn.webQuery);
    field("accountID", turn.accountID);
    field("modelID", turn.modelID);
    field("modelName", turn.modelName);
    field("pageReadStatus", turn.pageReadStatus);
    field("captureTarget", turn.captureTarget);
    field("capture", turn.capture);
    field("captureStatus", turn.captureStatus);
    field("attachedPages", turn.attachedPages);
    field("images", turn.images);
    field("documents", turn.documents);
    field("reasoningEffort", turn.reasoningEffort);
    field("isSummary", turn.isSummary);
};

}  // namespace

void toJson(JsonWriter& out, const ChatTurn& value) { writeFields(out, value, turnFields); }
void fromJson(const JsonIn& in, ChatTurn& out) { readFields(in, out, turnFields); }

}  // namespace mirl
