#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/extensions/ExtensionMessages.h"

namespace mirl {
namespace {

// A page with a frame of its own site, one of another site the grants don't cover, and a blank
// frame of the page's origin.
std::vector<InjectionFrame> pageFrames() {
    return {
        {0, "https://a.example/page", "https://a.example", "TOP", 101, std::nullopt},
        {7, "https://a.example/inner?x", "https://a.example", "INNER", 7, 0},
        {9, "https://other.example/ad", "https://other.example", "OTHER", 9, 0},
        {12, "about:blank", "https://a.example", "BLANK", 12, 7},
    };
}

std::string frameIDs(const std::vector<InjectionFrame>& frames) {
    std::string out;
    for (const auto& frame : frames) out += (out.empty() ? "" : " ") + std::to_string(frame.frameID);
    return out;
}

TEST(ExtensionMessages, OptionsNameOneFrameOrEveryFrameTheExtensionReaches) {
    InstalledExtension record;
    record.hosts = {"https://a.example/*"};
    const struct {
        const char* options;
        const char* frames;
    } cases[] = {
        // Naming nothing: every frame the grants cover, the blank one by its origin.
        {"null", "0 7 12"},
        {"{}", "0 7 12"},
        {R"({"frameId": null, "documentId": null})", "0 7 12"},
        {R"({"frameId": 0})", "0"},
        {R"({"frameId": 7})", "7"},
        {R"({"documentId": "INNER"})", "7"},
        {R"({"documentId": "INNER", "frameId": 7})", "7"},
        // Both named must hold.
        {R"({"documentId": "INNER", "frameId": 0})", ""},
        // A frame the extension can't reach has none of its scripts.
        {R"({"frameId": 9})", ""},
        {R"({"documentId": "OTHER"})", ""},
        {R"({"frameId": 8})", ""},
        {R"({"documentId": "GONE"})", ""},
        // Options of the wrong kind reach nothing.
        {R"({"frameId": -1})", ""},
        {R"({"frameId": "7"})", ""},
        {R"({"frameId": 1.5})", ""},
        {R"({"documentId": 7})", ""},
        {R"({"documentId": ""})", ""},
        {"7", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameIDs(messageFrames(record, parseJson(c.options), pageFrames())), c.frames) << c.options;

    InstalledExtension none;
    EXPECT_EQ(frameIDs(messageFrames(none, JsonValue::object(), pageFrames())), "");
}

// Each receiver's answer in turn, as (taken, text), and the one reply they make.
TEST(ExtensionMessages, TheFirstAnswerThatSaysSomethingIsTheReply) {
    using Answer = std::pair<bool, std::string>;
    const std::string noReceiver = noReceivingEndText;
    const struct {
        std::size_t receivers;
        std::vector<Answer> answers;
        Answer reply;
    } cases[] = {
        {0, {}, {false, noReceiver}},
        {1, {{true, "\"one\""}}, {true, "\"one\""}},
        // The first that says something, whatever comes after.
        {3, {{true, "null"}, {true, "\"two\""}, {true, "\"three\""}}, {true, "\"two\""}},
        {2, {{false, noReceiver}, {true, "5"}}, {true, "5"}},
        // All silent, one listening: null.
        {3, {{false, noReceiver}, {true, "null"}, {false, "broken"}}, {true, "null"}},
        // None listening: the first reason given.
        {2, {{false, "The frame went."}, {false, noReceiver}}, {false, "The frame went."}},
        {2, {{false, ""}, {false, ""}}, {false, noReceiver}},
        // Answers past the count are dropped.
        {1, {{true, "null"}, {true, "\"late\""}}, {true, "null"}},
    };
    for (const auto& c : cases) {
        std::vector<Answer> replies;
        MessageAnswers answers(c.receivers,
                               [&](bool ok, const std::string& text) { replies.emplace_back(ok, text); });
        for (const auto& [taken, text] : c.answers) answers.heard(taken, text);
        ASSERT_EQ(replies.size(), 1u) << c.receivers;
        EXPECT_EQ(replies[0], c.reply) << c.receivers << " " << replies[0].second;
    }
    // Until every receiver answered, a silent answer makes no reply.
    std::vector<Answer> replies;
    MessageAnswers waiting(2, [&](bool ok, const std::string& text) { replies.emplace_back(ok, text); });
    waiting.heard(true, "null");
    EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace mirl
