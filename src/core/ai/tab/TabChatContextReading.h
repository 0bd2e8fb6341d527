#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/ai/ChatRecords.h"
#include "core/base/JsonValue.h"

namespace mirl {

class BackgroundQueue;
class BrowserTab;
class CancellationToken;
class Clock;
class MainQueue;

inline constexpr const char* pageContextNotReadyText =
    "this page isn’t ready to read. let it finish loading and try again.";
inline constexpr const char* pageContextChangedText =
    "the page changed while mirl was reading it. send your question again.";
inline constexpr const char* pageContextEmptyText =
    "this page has no readable text. try selecting an excerpt or asking without the page.";
inline constexpr std::size_t pageContextSelectionLimit = 4000;
inline constexpr std::size_t pageContextTitleLimit = 500;
inline constexpr long pageContextCharacterLimit = 160000;

// What a source of page text gives: the page script, the captions merged into it, a PDF or the
// selection. A key that was missing or of another type is none.
struct PageContextSource {
    std::optional<std::string> text;
    std::optional<bool> truncated;
    std::optional<std::string> coverage;
    std::optional<std::string> kind;

    bool operator==(const PageContextSource&) const = default;
};
// A script's answer as a source; anything but an object is none. The page's answer is
// untrusted: only strings and booleans of the expected keys are taken.
std::optional<PageContextSource> pageContextSource(const std::optional<JsonValue>& value);

// Main content only, unless the question asks about the page's own parts ("navigation",
// "settings", ...) as whole words in any letter case.
bool pageContextMainContentOnly(const std::optional<std::string>& question);

// The page text with its media captions: captions make a page-and-transcript source, media
// without captions mark the page as a video page without transcript.
PageContextSource withMediaCaptions(const std::optional<PageContextSource>& page,
                                    const std::optional<JsonValue>& captions);

// A PDF's pages as "## PDF page n" sections: at most 200 pages and 160,000 characters, a
// document of more pages or text marked partial. Throws ChatGPTFailure for a file that can't be
// read or has no selectable text, ChatCancelled between pages.
PageContextSource pdfContextSections(std::string_view bytes, const CancellationToken* cancel = nullptr);

// The sections of a PDF made by printing what the tab shows, for a PDF tab whose document bytes
// the engine doesn't keep: headed "## rendered PDF segment n", always partial, with a note that
// says so.
inline constexpr const char* renderedPdfCoverage =
    "visible rendered PDF text only; other pages, images and scanned text may be omitted. attach the PDF "
    "file to include the full document";
PageContextSource renderedPdfContext(PageContextSource sections);

// What the tab was when the reading began and is now.
struct PageContextFacts {
    Uuid tabID;
    Uuid profileID;
    Uuid navigationID;
    std::string url;
    std::string title;
    Date now;
};
// The record of a source's text: the excerpt that fits the question (4,000 characters with a
// selection, else 12,000), its hash and coverage. Throws ChatGPTFailure with the empty-page text.
TabChatContext finishPageContext(const PageContextSource& source, const PageContextFacts& facts,
                                 const std::optional<std::string>& selection,
                                 const std::optional<std::string>& question);
// The coverage note for a source's note once the excerpt did or didn't select sections.
std::optional<std::string> pageContextCoverage(const std::optional<std::string>& sourceNote,
                                               bool selectedSections);

// Whether a tab can be read now: a live web page at http(s), its own view there and settled.
bool pageContextReady(const BrowserTab& tab);

// Reads the tab's page for a chat question: the selection when one is given and not empty, a
// PDF tab's own document (its text taken out on a worker), else the page's text and its media
// captions by scripts in the browser's own script world; then cut to what fits. `done` gets the
// record, or a ChatGPTFailure (not ready, changed meanwhile, no text, an unreadable PDF) or the
// script's error. Main thread.
struct PageContextServices {
    BackgroundQueue& background;
    MainQueue& mainQueue;
    const Clock& clock;
};
void readTabChatContext(BrowserTab& tab, const std::optional<std::string>& selection,
                        const std::optional<std::string>& question, PageContextServices services,
                        std::function<void(std::optional<TabChatContext>, std::exception_ptr)> done);

// The text the user selected in the tab's page (or its reader view), none when there is none,
// when it lies in a field or hidden content, or when the page changed meanwhile.
void readTabSelection(BrowserTab& tab, std::function<void(std::optional<std::string>)> done);

}  // namespace mirl
