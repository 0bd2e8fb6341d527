/*
 * Feeds small JSON catalogues to ChatModel::parseCatalog and checks which models come out and with
 * what name, image support and reasoning efforts. An entry that can't be offered is left out
 * without failing the rest, and the order of the others is kept. Fields of the wrong kind mostly
 * count as missing, so a fallback takes their place.
 */
#include <gtest/gtest.h>

#include "core/ai/ChatModel.h"
#include "core/base/JsonValue.h"

using namespace mirl;

namespace {

std::vector<ChatModel> parse(const std::string& entries) {
    const JsonValue parsed = parseJson(entries);
    // Both iterators must come from the same array, so the parsed value is kept in a variable
    // while the list is copied.
    std::vector<JsonValue> list(parsed.asArray().begin(), parsed.asArray().end());
    return ChatModel::parseCatalog(list);
}

using Efforts = std::vector<std::string>;

}  // namespace

TEST(ChatModelCatalogue, AListedEntryGivesItsIdentifierNameImagesAndEfforts) {
    // The slug wins over the id, and the name loses its outer spaces and line feed. No efforts are
    // listed, so the three come from the identifier.
    auto models = parse(R"([{"slug":"gpt-5","id":"other","display_name":"  GPT-5 \n","visibility":"list",
                             "input_modalities":["text","image"]}])");
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0], (ChatModel{"gpt-5", "GPT-5", true, {"low", "medium", "high"}}));
}

TEST(ChatModelCatalogue, EntriesThatArentOfferedAreSkipped) {
    // One character over the limit: the 201 letters are refused, while the same text without its
    // first letter, 200 long, is kept.
    std::string longName(201, 'a');
    // A missing visibility is fine, but a value other than "list" hides the entry. A slug that
    // isn't text gives way to the id. Spaces and plus signs rule an identifier out; letters beyond
    // ASCII don't.
    auto models = parse(R"([{"id":"hidden","visibility":"hide"},{"id":"numeric","visibility":1},
        {"id":"claude-sonnet-4"},{"display_name":"no id"},{"slug":5,"id":"from-id"},
        {"id":"has space"},{"id":"plus+one"},{"id":")" + longName + R"("},{"id":")" + longName.substr(1) + R"("},
        {"id":"org/model:v1.2_x"},{"id":"ünï-ködé"},{"id":""}])");
    std::vector<std::string> ids;
    for (const auto& model : models) ids.push_back(model.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"claude-sonnet-4", "from-id", longName.substr(1), "org/model:v1.2_x",
                                             "ünï-ködé"}));
}

TEST(ChatModelCatalogue, TheFirstEntryOfAnIdentifierWins) {
    // The repeat is dropped whole: it neither renames the first entry nor takes away its images.
    auto models = parse(R"([{"id":"m","display_name":"first","input_modalities":["image"]},
                            {"id":"m","display_name":"second"}])");
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].name, "first");
    EXPECT_TRUE(models[0].acceptsImages);
}

TEST(ChatModelCatalogue, NamesFallBackToTheIdentifierAndAreCut) {
    // A long name is cut from 130 characters to 120 and the model kept, whereas an identifier that
    // is too long costs the whole entry.
    std::string long130(130, 'n');
    auto models = parse(R"([{"id":"a","display_name":"   "},{"id":"b"},{"id":"c","display_name":")" + long130 +
                        R"("},{"id":"d","display_name":7}])");
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0].name, "a");
    EXPECT_EQ(models[1].name, "b");
    EXPECT_EQ(models[2].name, std::string(120, 'n'));
    EXPECT_EQ(models[3].name, "d");
}

TEST(ChatModelCatalogue, ReasoningEffortsComeFromTheListOrTheIdentifier) {
    struct Case {
        const char* entry;
        Efforts efforts;
    };
    // A list wins over the identifier even when nothing in it is usable, so "o3" with [] or
    // ["turbo"] has no efforts. Values come out in a fixed order, unknown ones and repeats
    // dropped: high, low, turbo, low gives low, high. Without a list the identifier decides, with
    // regard to case, so "GPT-5" gets none. A bare "high" isn't a list and counts as missing.
    const Case cases[] = {
        {R"({"id":"x","supported_reasoning_efforts":["high","low","turbo","low"]})", {"low", "high"}},
        {R"({"id":"o3","supported_reasoning_efforts":[]})", {}},
        {R"({"id":"o3","supported_reasoning_efforts":["turbo"]})", {}},
        {R"({"id":"x","supported_reasoning_efforts":["xhigh","none","minimal","medium"]})",
         {"none", "minimal", "medium", "xhigh"}},
        {R"({"id":"o3-pro"})", {"low", "medium", "high"}},
        {R"({"id":"o4-mini-high"})", {"low", "medium", "high"}},
        {R"({"id":"o1"})", {}},
        {R"({"id":"gpt-5-chat-latest"})", {}},
        {R"({"id":"gpt-5-pro"})", {}},
        {R"({"id":"gpt-5-codex"})", {}},
        {R"({"id":"gpt-5.1"})", {"low", "medium", "high"}},
        {R"({"id":"gpt-5-mini"})", {"low", "medium", "high"}},
        {R"({"id":"GPT-5"})", {}},
        {R"({"id":"o3","supported_reasoning_efforts":"high"})", {"low", "medium", "high"}},
    };
    for (const auto& c : cases) {
        // The rows are parsed one at a time because "x" and "o3" occur in several, and in one
        // catalogue the first would win.
        auto models = parse(std::string("[") + c.entry + "]");
        ASSERT_EQ(models.size(), 1u) << c.entry;
        EXPECT_EQ(models[0].reasoningEfforts, c.efforts) << c.entry;
    }
}

TEST(ChatModelCatalogue, ImagesNeedTheExactWordInAListOfTexts) {
    // One entry that isn't text spoils the whole list: "c" names "image" but also holds a 3, so it
    // takes no images.
    auto models = parse(R"([{"id":"a","input_modalities":["Image"]},{"id":"b","input_modalities":"image"},
                            {"id":"c","input_modalities":["image",3]},{"id":"d","input_modalities":["text","image"]}])");
    ASSERT_EQ(models.size(), 4u);
    EXPECT_FALSE(models[0].acceptsImages);
    EXPECT_FALSE(models[1].acceptsImages);
    EXPECT_FALSE(models[2].acceptsImages);
    EXPECT_TRUE(models[3].acceptsImages);
}
