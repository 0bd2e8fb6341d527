#include <gtest/gtest.h>

#include "core/ai/PageEvidencePresentation.h"

using namespace mirl;

namespace {

TabChatContext context(bool selection, bool truncated, std::optional<std::string> coverage) {
    TabChatContext out;
    out.title = "Otters";
    if (selection) out.selection = "they hold hands";
    out.truncated = truncated;
    out.coverage = std::move(coverage);
    return out;
}

}  // namespace

TEST(PageEvidencePresentation, TheSelectionComesFirstThenTheReadersNoteThenHowMuchWasRead) {
    struct Case {
        bool selection;
        bool truncated;
        std::optional<std::string> coverage;
        const char* coverageLine;
        const char* captureLine;
        const char* reference;
        MirlIcon icon;
    };
    const Case cases[] = {
        {true, true, "sections 1\u20133", "selected excerpt only", "selected excerpt \u00b7 captured 10:04",
         "selection \u00b7 Otters", MirlIcon::quote},
        {false, true, "sections 1\u20133", "sections 1\u20133", "partial page \u00b7 captured 10:04",
         "page \u00b7 Otters", MirlIcon::document},
        {false, false, "sections 1\u20133", "sections 1\u20133", "loaded page \u00b7 captured 10:04",
         "page \u00b7 Otters", MirlIcon::document},
        {false, true, std::nullopt, "partial loaded document", "partial page \u00b7 captured 10:04",
         "page \u00b7 Otters", MirlIcon::document},
        {false, false, std::nullopt, "loaded document; embedded frames and editable fields excluded",
         "loaded page \u00b7 captured 10:04", "page \u00b7 Otters", MirlIcon::document},
    };
    for (const auto& c : cases) {
        const TabChatContext shown = context(c.selection, c.truncated, c.coverage);
        EXPECT_EQ(pageContextCoverage(shown), c.coverageLine) << c.coverageLine;
        EXPECT_EQ(pageContextCaptureLine(shown, "10:04"), c.captureLine) << c.coverageLine;
        EXPECT_EQ(pageContextReferenceTitle(shown), c.reference) << c.coverageLine;
        EXPECT_EQ(pageContextReferenceIcon(shown), c.icon) << c.coverageLine;
    }
}

TEST(PageEvidencePresentation, TheSourceListGrowsBy36PointsUpTo130) {
    const std::pair<std::size_t, double> cases[] = {{0, 0}, {1, 36}, {2, 72}, {3, 108}, {4, 130}, {9, 130}};
    for (const auto& [sources, height] : cases)
        EXPECT_EQ(pageReadSourceListHeight(sources), height) << sources;
}

TEST(PageEvidencePresentation, AScreenshotsNoteNamesItsPage) {
    TabChatCapture capture;
    capture.title = "Otters";
    EXPECT_EQ(pageCaptureFootnote(capture),
              "Otters \u00b7 visible viewport only. allow all permits requested screenshots for this chat.");
    EXPECT_EQ(pageCaptureTimeLine("10:04"), "visible viewport \u00b7 10:04");
}

TEST(PageEvidencePresentation, APictureFitsTheWidthAndTheHeightCapKeepingItsShape) {
    struct Case {
        double width, height, offered, maximum;
        PictureSize expected;
    };
    const Case cases[] = {
        {1600, 1000, 272, 100, {160, 100}},  // the height cap binds
        {1600, 400, 272, 100, {272, 68}},    // the width binds
        {120, 60, 272, 100, {120, 60}},      // a small picture keeps its size
        {1600, 1000, 0, 100, {0, 0}},        // not laid out yet
        {0, 0, 272, 100, {0, 0}},            // nothing to draw
    };
    for (const auto& c : cases)
        EXPECT_EQ(fittedPictureSize(c.width, c.height, c.offered, c.maximum), c.expected)
            << c.width << "x" << c.height << " in " << c.offered;
}
