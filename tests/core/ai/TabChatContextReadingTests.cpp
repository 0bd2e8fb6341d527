/*
 * Checks how page text becomes the context for a chat question, from choosing how much of the page
 * to read to the finished, size-limited result. Sources parsed from JSON or taken from a PDF carry
 * optional text, truncation, coverage and kind; captions or PDF rendering adjust these before
 * finishing adds the page facts, a hash and an id. Coverage strings are compared in full, so a
 * change of wording there must be made here as well.
 */
#include <gtest/gtest.h>

#include "ChatGPTFailureText.h"
#include "core/ai/ChatProviders.h"
#include "core/ai/tab/TabChatContextReading.h"
#include "core/base/HexDigest.h"
#include "core/base/Json.h"
#include "core/base/UnicodeText.h"
#include "support/PdfDocuments.h"

using namespace mirl;

namespace {

// Makes new ids on each call, so tests that compare results should keep one copy.
PageContextFacts facts() {
    return {Uuid::make(), Uuid::make(), Uuid::make(), "https://a.test/story", "a story", Date{100}};
}

}  // namespace

// True means main content only. Case and punctuation do not matter ("Settings?" and "sidebar-left"
// match), but other forms of a word do not: "layouts" and "setting" leave the result true.
TEST(PageContextMode, OnlyTheElevenWholeWordsReadTheWholePage) {
    const std::pair<const char*, bool> cases[] = {
        {"what does this article say?", true},
        {"where are the Settings?", false},
        {"NAVIGATION links", false},
        {"which button do I press?", true},
        {"the menu and forms", true},
        {"the form fields", false},
        {"setting up", true},
        {"sidebar-left", false},
        {"layouts", true},
    };
    for (const auto& [question, mainOnly] : cases)
        EXPECT_EQ(pageContextMainContentOnly(std::string(question)), mainOnly) << question;
    // Without a question, only the main content is read.
    EXPECT_TRUE(pageContextMainContentOnly(std::nullopt));
}

TEST(PageContextSources, TakeOnlyTheExpectedKeysOfTheirTypes) {
    EXPECT_FALSE(pageContextSource(std::nullopt));
    EXPECT_FALSE(pageContextSource(JsonValue("text")));
    // A value of the wrong type counts as absent and does not reject the object, so only the
    // coverage survives here.
    auto source = pageContextSource(parseJson(R"({"text":7,"truncated":"yes","coverage":"c","kind":["x"]})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(*source, (PageContextSource{std::nullopt, std::nullopt, std::string("c"), std::nullopt}));
}

TEST(PageContextCaptions, AddTheTranscriptOrMarkAVideoPageWithoutOne) {
    PageContextSource page{std::string("the page"), false, std::string("main/article text"), std::nullopt};
    auto captioned = withMediaCaptions(page, parseJson(R"({"hasVideo":true,"text":"1:05 hello"})"));
    EXPECT_EQ(captioned.text, "the page\n\n## loaded media captions\n1:05 hello");
    // Adding captions sets the truncated flag although the page itself was complete, since
    // captions may be partial.
    EXPECT_EQ(captioned.truncated, true);
    EXPECT_EQ(captioned.kind, "page and video transcript");
    EXPECT_EQ(captioned.coverage,
              "loaded page text and video transcript; sections and captions may be partial");
    // Even an empty page gets the heading.
    EXPECT_EQ(withMediaCaptions(std::nullopt, parseJson(R"({"text":"0:01 a"})")).text,
              "\n\n## loaded media captions\n0:01 a");

    // A video without caption text changes only kind and coverage; the page text and its truncated
    // flag are kept.
    auto silent = withMediaCaptions(page, parseJson(R"({"hasVideo":true,"text":""})"));
    EXPECT_EQ(silent.text, "the page");
    EXPECT_EQ(silent.truncated, false);
    EXPECT_EQ(silent.kind, "video page without transcript");
    EXPECT_EQ(silent.coverage,
              "page text only; no video transcript was available. turn on captions or open the "
              "transcript to include it");
    // With neither a video nor caption text, or with a value that is no object, the source comes
    // back unchanged.
    EXPECT_EQ(withMediaCaptions(page, parseJson(R"({"hasVideo":false,"text":""})")), page);
    EXPECT_EQ(withMediaCaptions(page, JsonValue("not an object")), page);
}

TEST(PageContextFinishing, KeepsWhatFitsWithItsHashCoverageAndLimits) {
    PageContextSource source{std::string("a short page"), false,
                             std::string("main/article text; navigation and "
                                         "editable fields excluded"),
                             std::nullopt};
    auto f = facts();
    // Longer than the 500 characters a title may keep.
    f.title = std::string(600, 't');
    auto context = finishPageContext(source, f, std::nullopt, std::nullopt);
    EXPECT_EQ(context.text, "a short page");
    EXPECT_FALSE(context.truncated);
    EXPECT_EQ(context.hash, hexDigest("a short page"));
    EXPECT_EQ(context.title.size(), 500u);
    EXPECT_EQ(context.coverage, source.coverage);
    EXPECT_FALSE(context.selection);
    EXPECT_EQ(context.capturedAt, Date{100});
    // The id is new for each finished context, even for equal input, so it cannot serve to detect
    // the same content; the hash depends on the text.
    EXPECT_NE(finishPageContext(source, f, std::nullopt, std::nullopt).id, context.id);

    // A longer text is excerpted, and the coverage says so.
    std::string longText;
    // A section with a three-digit number takes 14 + 60 + 2 = 76 characters, so the 400 come to
    // about 30,000, well over the 12,000 limit.
    for (int i = 0; i < 400; ++i)
        longText += "# section " + std::to_string(i) + "\n" + std::string(60, 'w') + "\n\n";
    source.text = longText;
    auto cut = finishPageContext(source, f, std::nullopt, std::string("section 300"));
    EXPECT_TRUE(cut.truncated);
    EXPECT_LE(characterCount(cut.text), 12000u);
    EXPECT_EQ(cut.coverage,
              "main/article text; navigation and editable fields excluded; selected sections only");
    // With no coverage to extend, a general sentence replaces the appended "selected sections
    // only".
    source.coverage.reset();
    EXPECT_EQ(finishPageContext(source, f, std::nullopt, std::nullopt).coverage,
              "selected sections from the loaded document; other sections omitted");
    // A selection passed, even an empty one, keeps 4,000.
    EXPECT_LE(characterCount(finishPageContext(source, f, std::string(""), std::nullopt).text), 4000u);

    // Nothing readable: refused, unless a selection stands for the page.
    PageContextSource blank{std::string(" \n "), false, std::nullopt, std::nullopt};
    // Whitespace alone counts as nothing readable, so finishing fails with this text and returns
    // no context.
    EXPECT_EQ(test::chatGPTFailureText([&] { finishPageContext(blank, f, std::nullopt, std::nullopt); }),
              pageContextEmptyText);
    // The selection is not trimmed or checked for content: being present is enough to avoid the
    // failure.
    auto spaces = finishPageContext(blank, f, std::string(" \n "), std::nullopt);
    EXPECT_EQ(spaces.text, " \n ");
    EXPECT_EQ(spaces.selection, " \n ");
}

TEST(PageContextPdf, GivesPageSectionsAndMarksALongDocumentPartial) {
    // Each inner list is one page, and the last page has no text.
    auto three = pdfContextSections(test::pdfDocument({{"first"}, {"second"}, {}}));
    ASSERT_TRUE(three.text);
    // Searching backwards from position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(three.text->rfind("## PDF page 1\n", 0), 0u);
    EXPECT_NE(three.text->find("\n\n## PDF page 2\n"), std::string::npos);
    EXPECT_NE(three.text->find("\n\n## PDF page 3\n"), std::string::npos);  // empty sections stay
    EXPECT_EQ(three.truncated, false);
    EXPECT_EQ(three.kind, "PDF");
    EXPECT_EQ(three.coverage, "loaded PDF text; images and scanned pages excluded");

    // One page more than the 200 that are read: page 201 is left out, and both the flag and the
    // coverage report it.
    std::vector<std::vector<std::string>> many(201, std::vector<std::string>{"a page"});
    auto long201 = pdfContextSections(test::pdfDocument(many));
    EXPECT_NE(long201.text->find("## PDF page 200\n"), std::string::npos);
    EXPECT_EQ(long201.text->find("## PDF page 201"), std::string::npos);
    EXPECT_EQ(long201.truncated, true);
    EXPECT_EQ(long201.coverage, "partial PDF text");

    // An empty page is kept beside pages with text, but a document with no text on any page is
    // refused.
    EXPECT_EQ(test::chatGPTFailureText([] {
                  pdfContextSections(test::pdfDocument({{}, {}}));
              }),
              "this PDF has no selectable text. scanned pages need OCR or an image attachment.");
    EXPECT_EQ(test::chatGPTFailureText([] { pdfContextSections(test::pdfDocument({{"secret"}}, true)); }),
              "this PDF can’t be read or is password protected.");
}

TEST(PageContextPdf, APrintedPageIsRenderedSegmentsAlwaysPartial) {
    // Takes the sections made above and renames their headings from page to segment, as the
    // numbers now count printed pieces and not pages of the document.
    auto printed = renderedPdfContext(pdfContextSections(test::pdfDocument({{"what shows"}, {"below it"}})));
    ASSERT_TRUE(printed.text);
    EXPECT_EQ(printed.text->rfind("## rendered PDF segment 1\nwhat shows", 0), 0u) << *printed.text;
    EXPECT_NE(printed.text->find("\n\n## rendered PDF segment 2\nbelow it"), std::string::npos);
    EXPECT_EQ(printed.text->find("## PDF page"), std::string::npos);
    // Set even though both segments were read in full, because the printout may show only part of
    // the document.
    EXPECT_EQ(printed.truncated, true);
    EXPECT_EQ(printed.kind, "PDF");
    EXPECT_EQ(
        printed.coverage,
        "visible rendered PDF text only; other pages, images and scanned text may be omitted. attach the "
        "PDF file to include the full document");
    // A source without text stays without it.
    PageContextSource none{std::nullopt, false, std::nullopt, std::nullopt};
    // The flag turns from false to true here as well, so a caller must check the text itself to
    // notice that there is none.
    auto empty = renderedPdfContext(none);
    EXPECT_FALSE(empty.text);
    EXPECT_EQ(empty.truncated, true);
}
