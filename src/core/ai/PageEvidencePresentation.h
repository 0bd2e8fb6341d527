#pragma once

// What the side chat says of the page text and the screenshots a chat uses or is asked to use:
// the previews' lines, the reference label of a turn, the approval cards' texts and sizes.

#include <cstddef>
#include <string>

#include "core/ai/ChatRecords.h"
#include "core/icons/MirlIcon.h"

namespace mirl {

// How much of the page the text covers: the selection, the reader's own note, or the page.
std::string pageContextCoverage(const TabChatContext& context);
// "selected excerpt · captured ", "partial page · captured " or "loaded page · captured ",
// then `time`.
std::string pageContextCaptureLine(const TabChatContext& context, const std::string& time);
// The label a turn shows for the page its question carried: "page · " or "selection · " and
// the title, beside the document or the quote.
std::string pageContextReferenceTitle(const TabChatContext& context);
MirlIcon pageContextReferenceIcon(const TabChatContext& context);
inline constexpr const char* pageContextReferenceHelp = "view the captured page used for this answer";

// "visible viewport · " and the time of the screenshot.
std::string pageCaptureTimeLine(const std::string& time);
// The screenshot card's note under its thumbnail.
std::string pageCaptureFootnote(const TabChatCapture& capture);

// The page-read card's list: 36 points a source, at most 130 (it scrolls past that).
double pageReadSourceListHeight(std::size_t sources);

// A picture fitted into `offeredWidth` keeping its aspect ratio, never taller than
// `maximumHeight` nor larger than it is.
struct PictureSize {
    double width = 0;
    double height = 0;
    bool operator==(const PictureSize&) const = default;
};
PictureSize fittedPictureSize(double pictureWidth, double pictureHeight, double offeredWidth,
                              double maximumHeight);

}  // namespace mirl
