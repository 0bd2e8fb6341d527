/*
 * Follows an answer's text from raw Markdown to what is shown and copied: lines become blocks,
 * blocks carry their citations, and inline text becomes styled runs with links. Positions count
 * Unicode scalars from the start of the whole answer, so a block's start has to travel with its
 * text for citations to land. Text that is still streaming is read in two ways, by holding back
 * open markup or by closing it for the moment. The incremental readers are compared with a fresh
 * reading of the same text, which serves as the reference.
 */
#include <gtest/gtest.h>

#include "core/ai/AnswerCitations.h"
#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/ChatLinks.h"

namespace mirl {
namespace {

namespace Content = ChatGPTAnswerContent;
using Kind = Content::Block::Kind;

// Turns are complete unless a case says otherwise, so a streaming case has to pass false.
ChatTurn turnOf(std::string text, bool complete = true, std::vector<ChatGPTCitation> citations = {}) {
    ChatTurn turn;
    turn.text = std::move(text);
    turn.complete = complete;
    turn.citations = std::move(citations);
    return turn;
}

// The last field holds a page id and stays empty for a web source. The range is half open: end is
// the position after the last cited scalar.
ChatGPTCitation web(const std::string& url, std::int64_t start, std::int64_t end) {
    return ChatGPTCitation{url, "", start, end, std::nullopt};
}

// A block as "kind:raw@start" with the level or marker.
std::string describe(const Content::Block& block) {
    std::string kind;
    switch (block.style.kind) {
        case Kind::heading:
            kind = "h" + std::to_string(block.style.level);
            break;
        case Kind::list:
            kind = "li" + block.style.marker;
            break;
        case Kind::paragraph:
            kind = "p";
            break;
        // The dash stands for no language at all, which keeps it apart from a fence with empty
        // info, shown as "code[]".
        case Kind::code:
            kind = "code[" + block.language.value_or("-") + "]";
            break;
    }
    return kind + ":" + block.raw + "@" + std::to_string(block.start);
}

std::vector<std::string> describeAll(const std::vector<Content::Block>& blocks) {
    std::vector<std::string> out;
    for (const auto& block : blocks) out.push_back(describe(block));
    return out;
}

std::vector<std::string> describeAll(const ChatTurn& turn) { return describeAll(Content::blocks(turn)); }

TEST(ChatGPTAnswerContentTest, LinesSplitAtLineFeedsAndDropTheCarriageReturn) {
    auto lines = Content::lines("a\r\nb");
    ASSERT_EQ(lines.size(), 2u);
    // The numbers are the start, the end without the line ending, and the start of the next line.
    // In "a\r\nb" the first line ends at 1, and the next begins at 3, after both CR and LF. The
    // last line has no ending to skip, so its last two numbers are equal.
    EXPECT_EQ(lines[0], (Content::Line{"a", 0, 1, 3}));
    EXPECT_EQ(lines[1], (Content::Line{"b", 3, 4, 4}));
    // An empty text still has one line, and a line feed at the end opens an empty one after it.
    EXPECT_EQ(Content::lines("").size(), 1u);
    EXPECT_EQ(Content::lines("a\n\n").size(), 3u);
}

TEST(ChatGPTAnswerContentTest, BlocksOfTheMarkdownSubset) {
    struct Case {
        const char* text;
        bool complete;
        std::vector<std::string> blocks;
    };
    // Heading and list marks count only at the start of a line with a space after them, and the
    // start points past the mark: "# Title" starts at 2. A lone "##" at the end is held back while
    // streaming, as it may yet become a heading. A fence closes on the same character, in a run at
    // least as long, indented by less than four spaces and with nothing after it; otherwise the
    // code runs on to the end. Code keeps the line ending before its closing fence, so "~~~json"
    // gives "{}\n" at 8.
    const Case cases[] = {
        {"", true, {}},
        {"\n  \n\t\n", true, {}},
        {"a\nb\n\nc", true, {"p:a\nb@0", "p:c@5"}},
        {"a\r\nb", true, {"p:a\r\nb@0"}},
        {"# Title", true, {"h1:Title@2"}},
        {"#Title", true, {"p:#Title@0"}},
        {"####### x", true, {"p:####### x@0"}},
        {" # x", true, {"p: # x@0"}},
        {"#\tx", true, {"p:#\tx@0"}},
        {"###### six", true, {"h6:six@7"}},
        {"text\n##", false, {"p:text@0"}},
        {"text\n##", true, {"p:text\n##@0"}},
        {"- a", true, {"li•:a@2"}},
        {"* a", true, {"li•:a@2"}},
        {"+ a", true, {"li•:a@2"}},
        {"2) b", true, {"li2):b@3"}},
        {"10. c", true, {"li10.:c@4"}},
        {"-a", true, {"p:-a@0"}},
        {"  - a", true, {"p:  - a@0"}},
        {"para\n- item", true, {"p:para@0", "li•:item@7"}},
        {"- item\nmore", true, {"li•:item@2", "p:more@7"}},
        {"~~~json\n{}\n~~~", true, {"code[json]:{}\n@8"}},
        {"~~~\n{}\n~~~", true, {"code[]:{}\n@4"}},
        {"```py\nx\r\n```", true, {"code[py]:x\r\n@6"}},
        {"```\nx\n`````\nafter", true, {"code[]:x\n@4", "p:after@12"}},
        {"`````\nx\n```\ny", true, {"code[]:x\n```\ny@6"}},
        {"```\nx\n~~~\n", true, {"code[]:x\n~~~\n@4"}},
        {"```\nx\n    ```\n", true, {"code[]:x\n    ```\n@4"}},
        {"```\nx\n``` y\n", true, {"code[]:x\n``` y\n@4"}},
        {"``` a`b\nx", true, {"p:``` a`b\nx@0"}},
        {"~~~ a`b\nx", true, {"code[a`b]:x@8"}},
        {"text\n```\ncode", false, {"p:text@0", "code[]:code@9"}},
        {"para\n```\nx\n```\n# h", true, {"p:para@0", "code[]:x\n@9", "h1:h@17"}},
    };
    for (const auto& c : cases) EXPECT_EQ(describeAll(turnOf(c.text, c.complete)), c.blocks) << c.text;
}

TEST(ChatGPTAnswerContentTest, PositionsCountScalars) {
    // "é" is one scalar in two bytes, the emoji with its modifier two scalars.
    auto blocks = Content::blocks(turnOf("é👍🏽\n\n# x"));
    ASSERT_EQ(blocks.size(), 2u);
    // Three scalars, two line feeds and the "# " before the text make 7. Counting bytes would give
    // 14 and shift later citations.
    EXPECT_EQ(blocks[1].start, 7);
    EXPECT_EQ(blocks[1].raw, "x");
}

TEST(ChatGPTAnswerContentTest, FenceInfoIsTrimmedAndCutAtFortyCharacters) {
    // Two spaces of indent are allowed, while four spaces or a tab are not. The 50 characters of
    // info are cut to 40 after the spaces around them are gone.
    auto fence = Content::codeFence("  ```  " + std::string(50, 'x') + "  ");
    ASSERT_TRUE(fence);
    EXPECT_EQ(fence->marker, '`');
    EXPECT_EQ(fence->run, 3u);
    EXPECT_EQ(fence->info, std::string(40, 'x'));
    EXPECT_FALSE(Content::codeFence("    ```"));
    EXPECT_FALSE(Content::codeFence("``"));
    EXPECT_FALSE(Content::codeFence("\t```"));
}

TEST(ChatGPTAnswerContentTest, BlocksCarryTheCitationsInsideThem) {
    // "one two\nthree\n\nfour": the first paragraph is [0, 13], the second [15, 19].
    const std::vector<ChatGPTCitation> citations = {web("https://a.example/", 4, 7),
                                                    web("https://b.example/", 10, 16),
                                                    web("https://c.example/", 15, 19)};
    // The second citation, [10, 16], begins in the first paragraph and ends in the second, so
    // neither block gets it. A citation has to lie wholly inside one block.
    auto blocks = Content::blocks(turnOf("one two\nthree\n\nfour", true, citations));
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(blocks[0].citations.size(), 1u);
    EXPECT_EQ(blocks[0].citations[0].url, "https://a.example/");
    ASSERT_EQ(blocks[1].citations.size(), 1u);
    EXPECT_EQ(blocks[1].citations[0].url, "https://c.example/");
    EXPECT_FALSE(blocks[0].streaming);
    EXPECT_TRUE(Content::blocks(turnOf("x", false))[0].streaming);
    // A turn that failed stays incomplete, but nothing more will arrive, so its blocks must not
    // count as streaming.
    ChatTurn failed = turnOf("x", false);
    failed.error = "stopped";
    EXPECT_FALSE(Content::blocks(failed)[0].streaming);
}

TEST(ChatGPTAnswerContentTest, CopyTextTurnsUsableCitationsIntoLinks) {
    const Uuid page = Uuid::make();
    struct Case {
        const char* text;
        std::vector<ChatGPTCitation> citations;
        const char* copied;
    };
    // A cited range is replaced as a whole by its link, and a page of the chat's own context
    // becomes a bare label without an address. Citations may come unsorted: in "ab cd" the one at
    // [0, 4] goes first, the one at [3, 5] overlaps it and is dropped, and "d" remains. Empty
    // ranges, ranges past the end, ranges in code and links that can't be used leave the text as
    // it was.
    const Case cases[] = {
        {"see Example.",
         {web("https://docs.example.com/a", 4, 11)},
         "see [example.com](https://docs.example.com/a)."},
        {"see Example.", {{chatContextLink(page), "", 4, 11, page}}, "see [page]."},
        {"see Example.", {{chatContextLink(Uuid::make()), "", 4, 11, page}}, "see Example."},
        {"see Example.", {web("ftp://example.com/", 4, 11)}, "see Example."},
        {"```\nExample\n```", {web("https://example.com/", 4, 11)}, "```\nExample\n```"},
        {"ab cd",
         {web("https://two.example/", 3, 5), web("https://one.example/", 0, 4)},
         "[one.example](https://one.example/)d"},
        {"ab", {web("https://one.example/", 1, 1), web("https://one.example/", 1, 9)}, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Content::copyText(turnOf(c.text, true, c.citations)), c.copied) << c.text;
}

TEST(ChatGPTAnswerContentTest, CitationLabels) {
    const Uuid page = Uuid::make();
    // The label is the registrable domain in lower case, so a two-part suffix such as co.uk keeps
    // the name before it. A host without a domain is shown whole, without its port.
    EXPECT_EQ(Content::citationLabel("https://News.BBC.co.UK/x"), "bbc.co.uk");
    EXPECT_EQ(Content::citationLabel("https://localhost:8443/"), "localhost");
    EXPECT_EQ(Content::citationLabel("mailto:me@example.com"), "source");
    EXPECT_EQ(Content::citationLabel(chatContextLink(page)), "page");
}

TEST(ChatGPTAnswerContentTest, LinksOfTheChatsOwnContext) {
    const Uuid id = Uuid::make();
    const std::string link = chatContextLink(id);
    // Just the exact form of the link gives an id. A query, a trailing slash, a fragment, a deeper
    // path or another scheme is refused, even around a valid id.
    EXPECT_EQ(chatContextID(*Url::parse(link)), id);
    for (const std::string& other :
         {link + "?x=1", link + "/", link + "#f", "mirl://chat-context/a/" + id.toString(),
          "https://chat-context/" + id.toString(), std::string("mirl://chat-context/nope")})
        EXPECT_FALSE(chatContextID(*Url::parse(other))) << other;
    // A context link needs a citation that carries the same page id; a different id or none makes
    // it unusable. A web link may have a port, query and fragment, but no user name.
    EXPECT_TRUE(isLinkable({link, "", 0, 1, id}));
    EXPECT_FALSE(isLinkable({chatContextLink(Uuid::make()), "", 0, 1, id}));
    EXPECT_FALSE(isLinkable({link, "", 0, 1, std::nullopt}));
    EXPECT_TRUE(isLinkable({"https://example.com:8443/a?b#c", "", 0, 1, std::nullopt}));
    EXPECT_FALSE(isLinkable({"https://user@example.com/", "", 0, 1, std::nullopt}));
}

TEST(ChatGPTAnswerContentTest, StablePrefixStopsBeforeOpenMarkup) {
    struct Case {
        const char* text;
        const char* prefix;
    };
    // The prefix ends before the first mark that later text could still give a meaning. "x
    // [label]" is held back because "(" may follow, and is released once a space does. A star
    // between spaces, an underscore inside a word and an escaped mark open nothing. Inside an
    // opened fence the marks are plain code, so "*open [x" passes there. Backticks indented by
    // four spaces are no fence but still an open code span, so only the indent before them is
    // kept.
    const Case cases[] = {
        {"", ""},
        {"plain words", "plain words"},
        {"Hello **wor", "Hello "},
        {"Hello **world**", "Hello **world**"},
        {"a * b", "a * b"},
        {"snake_case_name", "snake_case_name"},
        {"_x", ""},
        {"* item", "* item"},
        {"~single", "~single"},
        {"~~gone", ""},
        {"see `co", "see "},
        {"`a*b` c", "`a*b` c"},
        {"[label", ""},
        {"x [label](ab", "x "},
        {"x [label](u) y", "x [label](u) y"},
        {"x [label]", "x "},
        {"x [label] y", "x [label] y"},
        {"\\*", "\\*"},
        {"intro\n```", "intro\n"},
        {"intro\n```\n*open [x", "intro\n```\n*open [x"},
        {"intro\n```\ncode\n```\n*open", "intro\n```\ncode\n```\n"},
        {"intro\n    ```", "intro\n    "},
        {"a *b\n```", "a "},
        {"é *ü", "é "},
    };
    for (const auto& c : cases) EXPECT_EQ(Content::stablePrefix(c.text), c.prefix) << c.text;
}

// Answers that exercise what a reading carried on from a line start must get right: emphasis,
// links and brackets left open over lines, fences opened and closed, lone heading marks,
// escaped line ends, CR LF, non-ASCII text, citations and broken bytes.
const char* const growingAnswers[] = {
    "## Steps\nFirst **read\nthe docs** then [the guide](https://a.example/g).\n\n- one\n2. two\n"
    "```py\nprint('*')\n```\nafter `code\nspan` end\n~~~\nx\n~~~~\ndone",
    "a [link](https://a.example/\npath) goes on\n\na [bracket\n\nnever closed\n\n*open\n\nstill *open*\n#\n"
    "##\nreal\n",
    "line\\\n\\\nescaped\r\nwindows\r\n\r\n- é👍🏽 *ü*\n\n```\nunclosed fence\n",
    "x [1] y\n\nz [2].\n\n\xff\xfe broken \xe2\x82\n\nend",
};

TEST(ChatGPTAnswerContentTest, AGrowingTextReadOnFromWhereItLeftOffReadsAsWhenReadWhole) {
    const std::vector<ChatGPTCitation> citations = {web("https://a.example/", 2, 5),
                                                    web("https://b.example/", 11, 14)};
    for (const std::string answer : growingAnswers) {
        // The steps are bytes. A step of 1 also stops inside a multi-byte character and between CR
        // and LF, while longer steps bring several changes in one go.
        for (const std::size_t step : {1u, 5u, 17u}) {
            // Both readers live through the whole growth of one answer, since what they carry from
            // one call to the next is what is tested.
            Content::StablePrefixReader stable;
            Content::BlockReader reader;
            ChatTurn turn = turnOf("", false, citations);
            // The loop ends at the break below. The size is capped at the answer's length, so the
            // last round reads the full text even when the step doesn't divide it.
            for (std::size_t size = 0;; size = std::min(answer.size(), size + step)) {
                turn.text = answer.substr(0, size);
                ASSERT_EQ(stable.prefix(turn.text), Content::stablePrefix(turn.text))
                    << "step " << step << ": " << turn.text;
                const auto& read = reader.blocks(turn);
                const auto whole = Content::blocks(turn);
                // The descriptions are compared first because they print readably on failure. They
                // leave citations out, so the full comparison after them is still needed.
                ASSERT_EQ(describeAll(read), describeAll(whole)) << "step " << step << ": " << turn.text;
                ASSERT_TRUE(read == whole) << "citations differ, step " << step << ": " << turn.text;
                if (size == answer.size()) break;
            }
            // Finished, then asked again with another version of the text.
            turn.complete = true;
            EXPECT_TRUE(reader.blocks(turn) == Content::blocks(turn)) << answer;
            // This text doesn't continue the previous one, so nothing kept from the old reading
            // may show in the result.
            turn.text = "another version\n\nof it";
            EXPECT_TRUE(reader.blocks(turn) == Content::blocks(turn)) << answer;
            EXPECT_EQ(stable.prefix(turn.text), Content::stablePrefix(turn.text)) << answer;
        }
    }
}

TEST(ChatGPTAnswerContentTest, BalancedMarkupRepairsAStreamingPiece) {
    struct Case {
        const char* text;
        const char* repaired;
    };
    // Open marks are closed from the inside out: "a **b *c" gets "*" and then "**". A mark with
    // nothing after it is dropped rather than closed, and an unfinished link falls back to its
    // label. An open "~~" stays as it is, though the stable prefix stops before one.
    const Case cases[] = {
        {"Hello **wor", "Hello **wor**"},
        {"`code", "`code`"},
        {"a **b *c", "a **b *c***"},
        {"Hello **", "Hello "},
        {"end_", "end"},
        {"snake_case", "snake_case"},
        {"a * b", "a * b"},
        {"see [docs](ab", "see docs"},
        {"see [docs](u)", "see [docs](u)"},
        {"see [do", "see do"},
        {"~~strike", "~~strike"},
        {"\\*x", "\\*x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Content::balancedMarkup(c.text), c.repaired) << c.text;
}

// Writes each run as its flags, an optional "@" with the link, then "|" and the text, so that one
// string compares the styles and where the runs split.
std::string describeRuns(const std::vector<Content::InlineRun>& runs) {
    std::string out;
    for (const auto& run : runs) {
        out += "[";
        if (run.code) out += "c";
        if (run.strong) out += "b";
        if (run.emphasis) out += "i";
        if (run.strikethrough) out += "s";
        if (run.link) out += "@" + *run.link;
        out += "|" + run.text + "]";
    }
    return out;
}

TEST(ChatGPTAnswerContentTest, InlineTextReadsMarkdownAndPlacesCitations) {
    const std::string a = "https://a.example/", b = "https://b.example/";
    struct Case {
        const char* text;
        std::int64_t start;
        std::vector<ChatGPTCitation> citations;
        bool streaming;
        const char* runs;
    };
    // Ranges count from the answer's start, so with a block start of 100 the range [113, 116] is
    // "[1]" at 13 in the text. The cited text gives way to the source's label. Unsorted citations
    // are put in order, and of two that overlap the earlier one stays: [1, 4] wins over [2, 6].
    // With a start of 10, "abc" ends at 13, so ranges that are empty, reach 14 or begin at 9 are
    // ignored. Open bold is closed only while streaming. Spaces, line breaks and block marks stay
    // literal.
    const Case cases[] = {
        {"See **this** [1].",
         100,
         {web(a, 113, 116)},
         false,
         "[|See ][b|this][| ][@https://a.example/|a.example][|.]"},
        {"x[1][2]",
         0,
         {web(b, 4, 7), web(a, 1, 4)},
         false,
         "[|x][@https://a.example/|a.example][@https://b.example/|b.example]"},
        {"abcdef", 0, {web(a, 1, 4), web(b, 2, 6)}, false, "[|a][@https://a.example/|a.example][|ef]"},
        {"abc", 10, {web(a, 11, 11), web(a, 11, 14), web(a, 9, 11)}, false, "[|abc]"},
        {"abc", 0, {web("file:///x", 0, 1)}, false, "[|abc]"},
        {"a **bold", 0, {}, true, "[|a ][b|bold]"},
        {"a **bold", 0, {}, false, "[|a **bold]"},
        {"é👍🏽 [1]", 0, {web(a, 4, 7)}, false, "[|é👍🏽 ][@https://a.example/|a.example]"},
        {"one  two\nthree", 0, {}, false, "[|one  two\nthree]"},
        {"  # not a heading\n> nor a quote", 0, {}, false, "[|  # not a heading\n> nor a quote]"},
        {"`code` and [link](https://x.example/) and *it* ~~gone~~",
         0,
         {},
         false,
         "[c|code][| and ][@https://x.example/|link][| and ][i|it][| ][s|gone]"},
        {"x\n_y_", 0, {}, false, "[|x\n][i|y]"},
        {"a &amp; \\*b", 0, {}, false, "[|a & *b]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeRuns(Content::inlineText(c.text, c.start, c.citations, c.streaming)), c.runs)
            << c.text;
}

TEST(ChatGPTAnswerContentTest, AStreamedBlockReadsTheSameFinishedWhenNoPieceOfItNeedsARepair) {
    const std::string a = "https://a.example/";
    struct Case {
        const char* text;
        std::vector<ChatGPTCitation> citations;
        bool same;
    };
    // A trailing star is dropped while streaming but kept once finished, so such a block has to be
    // read again at the end. In "a **b[1]** c" the citation at [5, 8] leaves "a **b" as a piece of
    // its own, whose bold is closed only while streaming.
    const Case cases[] = {
        {"plain words and **bold** and `code`", {}, true},
        {"2 * 3 is six", {}, true},
        {"three times four*", {}, false},
        {"see [do", {}, false},
        // The citation cuts the text into pieces, each repaired on its own.
        {"a **b[1]** c", {web(a, 5, 8)}, false},
        {"a **b** [1] c", {web(a, 8, 11)}, true},
        {"", {}, true},
    };
    // The prediction is checked against both real readings, in both directions: a false must mean
    // that the runs do differ, not merely that they might.
    for (const auto& c : cases) {
        EXPECT_EQ(Content::streamingReadsTheSame(c.text, 0, c.citations), c.same) << c.text;
        if (c.same)
            EXPECT_EQ(describeRuns(Content::inlineText(c.text, 0, c.citations, true)),
                      describeRuns(Content::inlineText(c.text, 0, c.citations, false)))
                << c.text;
        else
            EXPECT_NE(describeRuns(Content::inlineText(c.text, 0, c.citations, true)),
                      describeRuns(Content::inlineText(c.text, 0, c.citations, false)))
                << c.text;
    }
}

}  // namespace
}  // namespace mirl
