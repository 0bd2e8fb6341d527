#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/ai/ChatTurn.h"
#include "core/base/Json.h"
#include "core/base/JsonValue.h"

using namespace mirl;

namespace {

std::set<std::string> keysOf(const std::string& text) {
    std::set<std::string> keys;
    const JsonValue parsed = parseJson(text);
    for (const auto& [key, value] : parsed.asObject()) keys.insert(key);
    return keys;
}

ChatTurn fullTurn() {
    ChatTurn turn(Uuid::make(), "what is on this page?");
    turn.text = "a list [page]";
    turn.citations = {{"https://a.test/", "a", 7, 13, Uuid::make()}, {"https://b.test/x", "b", 0, 1, std::nullopt}};
    turn.error = "this answer was interrupted.";
    turn.phase = AnswerPhase::awaitingPermission;
    turn.sources = {{"https://a.test/", "a"}};
    turn.searchQuery = "lists";
    turn.provider = AIProvider::claude;
    turn.externalSources = true;
    TabChatContext context;
    context.id = Uuid::make();
    context.url = "https://a.test/page";
    context.title = "page";
    context.capturedAt = Date{789000000.5};
    context.text = "the text";
    context.selection = "text";
    context.truncated = true;
    context.hash = "abc";
    turn.context = context;
    turn.attachedPages = {context};
    turn.captureTarget = TabChatTarget{Uuid::make(), Uuid::make(), Uuid::make(), "https://a.test/page"};
    turn.capture = TabChatCapture{Uuid::make(), *turn.captureTarget, "page", context.capturedAt, Bytes{"\xff\xd8jpeg"}, 800, 600};
    turn.images = {{Uuid::make(), "cat.png", Bytes{std::string("\0\1\2", 3)}, 1234}};
    turn.documents = std::vector<ChatDocumentAttachment>{{Uuid::make(), "notes.txt", "notes", 5}};
    turn.webQuery = "lists of things";
    turn.pageReadStatus = "read 2 pages";
    turn.captureStatus = "screenshot unavailable · continuing from text";
    turn.accountID = "acct-1";
    turn.modelID = "gpt-5";
    turn.modelName = "GPT-5";
    turn.reasoningEffort = "high";
    turn.isSummary = true;
    return turn;
}

}  // namespace

TEST(ChatTurnCoding, AFreshTurnWritesOnlyItsRequiredKeys) {
    ChatTurn turn(Uuid::make(), "hello");
    std::string text = encodeDocument(turn);
    EXPECT_EQ(keysOf(text), (std::set<std::string>{"id", "query", "text", "citations", "complete", "phase", "sources",
                                                   "provider", "externalSources", "attachedPages", "images"}));
    JsonValue value = parseJson(text);
    EXPECT_EQ(value["phase"].asString(), "connecting");
    EXPECT_EQ(value["provider"].asString(), "chatgpt");
    EXPECT_EQ(value["text"].asString(), "");
    EXPECT_FALSE(value["complete"].asBool());
    EXPECT_EQ(value["id"].asString(), turn.id.toString());
    auto back = decodeDocument<ChatTurn>(text);
    EXPECT_EQ(back, turn);
    EXPECT_FALSE(back.isSummary);
    EXPECT_FALSE(back.documents) << "no documents reads as none, not as an empty list";
}

TEST(ChatTurnCoding, EveryFieldReadsBackAsWritten) {
    ChatTurn turn = fullTurn();
    std::string text = encodeDocument(turn);
    EXPECT_EQ(keysOf(text).size(), 25u);
    EXPECT_EQ(decodeDocument<ChatTurn>(text), turn);
    EXPECT_NE(text.find("\"phase\":\"awaitingPermission\""), std::string::npos);
    EXPECT_NE(text.find("https:\\/\\/a.test\\/"), std::string::npos) << "addresses escape the solidus";
}

TEST(ChatTurnCoding, ReadingRefusesWhatIsMissingOrWrongAndIgnoresWhatIsNew) {
    const std::string good = encodeDocument(ChatTurn(Uuid::make(), "q"));
    auto edited = [&](const std::function<void(JsonValue&)>& change) {
        JsonValue value = parseJson(good);
        change(value);
        return writeJson(value);
    };
    struct Case {
        const char* what;
        std::function<void(JsonValue&)> change;
        bool readable;
    };
    const Case cases[] = {
        {"no attachedPages", [](JsonValue& v) { v.erase("attachedPages"); }, false},
        {"no images", [](JsonValue& v) { v.erase("images"); }, false},
        {"no query", [](JsonValue& v) { v.erase("query"); }, false},
        {"an unknown phase", [](JsonValue& v) { v["phase"] = JsonValue("thinking"); }, false},
        {"an unknown provider", [](JsonValue& v) { v["provider"] = JsonValue("gemini"); }, false},
        {"a complete flag as text", [](JsonValue& v) { v["complete"] = JsonValue("true"); }, false},
        {"an error as a number", [](JsonValue& v) { v["error"] = JsonValue(std::int64_t{3}); }, false},
        {"a source without an address",
         [](JsonValue& v) {
             JsonValue source;
             source["url"] = JsonValue("not an address");
             source["title"] = JsonValue("x");
             v["sources"].push_back(source);
         },
         false},
        {"a key of a later version", [](JsonValue& v) { v["mood"] = JsonValue("cheerful"); }, true},
        {"a null optional", [](JsonValue& v) { v["error"] = JsonValue(); }, true},
    };
    for (const auto& c : cases) {
        std::string text = edited(c.change);
        if (c.readable)
            EXPECT_NO_THROW(decodeDocument<ChatTurn>(text)) << c.what;
        else
            EXPECT_THROW(decodeDocument<ChatTurn>(text), JsonError) << c.what;
    }
}

TEST(ChatTurnCoding, AnUnfinishedTurnIsReadAsItWasStored) {
    ChatTurn turn(Uuid::make(), "q");
    turn.text = "half an ans";
    auto back = decodeDocument<ChatTurn>(encodeDocument(turn));
    EXPECT_FALSE(back.complete);
    EXPECT_FALSE(back.error);
}
