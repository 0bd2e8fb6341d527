/*
 * Builds the short texts, icon choices and sizes shown for captured page text and screenshots. The
 * functions keep no state: each works from its arguments alone, and a selection takes precedence
 * wherever a page context is described.
 */
#include "core/ai/PageEvidencePresentation.h"

#include <algorithm>

namespace mirl {

// The first match wins, so a selection is reported as such even when the context also has its own
// note or is truncated, and a note hides the truncation.
std::string pageContextCoverage(const TabChatContext& context) {
    if (context.selection) return "selected excerpt only";
    if (context.coverage) return *context.coverage;
    if (context.truncated) return "partial loaded document";
    return "loaded document; embedded frames and editable fields excluded";
}

std::string pageContextCaptureLine(const TabChatContext& context, const std::string& time) {
    const char* lead = context.selection   ? "selected excerpt \u00b7 captured "
                       : context.truncated ? "partial page \u00b7 captured "
                                           : "loaded page \u00b7 captured ";
    return lead + time;
}

std::string pageContextReferenceTitle(const TabChatContext& context) {
    return (context.selection ? "selection \u00b7 " : "page \u00b7 ") + context.title;
}

MirlIcon pageContextReferenceIcon(const TabChatContext& context) {
    return context.selection ? MirlIcon::quote : MirlIcon::document;
}

std::string pageCaptureTimeLine(const std::string& time) { return "visible viewport \u00b7 " + time; }

std::string pageCaptureFootnote(const TabChatCapture& capture) {
    return capture.title +
           " \u00b7 visible viewport only. allow all permits requested screenshots for this chat.";
}

double pageReadSourceListHeight(std::size_t sources) {
    // Three sources give 108; four would give 144 and are held at 130.
    return std::min(130.0, 36.0 * static_cast<double>(sources));
}

PictureSize fittedPictureSize(double pictureWidth, double pictureHeight, double offeredWidth,
                              double maximumHeight) {
    // Zero or negative sizes end here with a 0 by 0 result, before the divisions below.
    if (pictureWidth <= 0 || pictureHeight <= 0 || offeredWidth <= 0 || maximumHeight <= 0) return {};
    // The smallest factor meets both limits and 1.0 prevents enlarging: 800 by 600, offered 400
    // wide and 150 high, scales by min(1, 0.5, 0.25) to 200 by 150.
    const double scale = std::min({1.0, offeredWidth / pictureWidth, maximumHeight / pictureHeight});
    return {pictureWidth * scale, pictureHeight * scale};
}

}  // namespace mirl
