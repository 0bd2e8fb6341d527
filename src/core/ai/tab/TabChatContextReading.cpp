/*
 * Turns what a tab shows into a TabChatContext record for a chat question. readTabChatContext
 * picks one source (selection, PDF bytes or page scripts), and each ends as a PageContextSource
 * handed to one shared closure, which first checks that the tab is still on the page where the
 * reading began. finishPageContext then cuts the text to an excerpt and fills in the record. The
 * helpers throw, while the asynchronous paths carry errors to `done` as an exception_ptr.
 * readTabSelection stands apart: it makes a similar check for change but answers none instead of
 * an error.
 */
#include "core/ai/tab/TabChatContextReading.h"

#include <algorithm>
#include <memory>
#include <regex>

#include "core/ai/ChatAttachments.h"
#include "core/ai/ChatProviders.h"
#include "core/ai/PageContextExcerpt.h"
#include "core/base/BackgroundQueue.h"
#include "core/base/CancellationToken.h"
#include "core/base/Clock.h"
#include "core/base/HexDigest.h"
#include "core/base/MainQueue.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/PagePrinting.h"
#include "core/web/PageScripts.h"

namespace mirl {

namespace {

constexpr const char* captionsCoverage =
    "loaded page text and video transcript; sections and captions may be partial";
constexpr const char* noTranscriptCoverage =
    "page text only; no video transcript was available. turn on captions or open the transcript to include "
    "it";
// Counts characters of page text as characterCount measures them, not bytes. The section headings
// and the blank lines between pages come on top of it.
constexpr std::size_t pdfContextCharacterLimit = 160000;

// For the synchronous helpers, which run inside a try block of the reading; code that has to
// report through `done` uses failureOf instead.
[[noreturn]] void fail(const char* text) { throw ChatGPTFailure::message(text); }

// The type is tested before asString, so a number or null under the key reads as none, just like a
// missing key.
std::optional<std::string> contextString(const JsonValue& object, std::string_view key) {
    const JsonValue* found = object.find(key);
    if (!found || !found->isString()) return std::nullopt;
    return found->asString();
}

std::optional<bool> contextBool(const JsonValue& object, std::string_view key) {
    const JsonValue* found = object.find(key);
    if (!found || !found->isBool()) return std::nullopt;
    return found->asBool();
}

// The reported MIME type decides first, and the extension is a fallback for a tab without one or
// with another type. The URL is dereferenced unchecked, so the caller must have passed
// pageContextReady.
bool isPdfTab(const BrowserTab& tab) {
    if (tab.documentMIMEType && *tab.documentMIMEType == "application/pdf") return true;
    const auto& path = tab.url.get()->path();
    auto dot = path.rfind('.');
    // The last dot must belong to the last path segment: "/docs/Report.PDF" gives "pdf" and
    // counts, while "/a.pdf/view" has a slash after the dot and doesn't.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "pdf";
}

// Wraps the same failure type that fail throws, for paths that answer a callback and have nobody
// above them to catch.
std::exception_ptr failureOf(const char* text) {
    return std::make_exception_ptr(ChatGPTFailure::message(text));
}

// The tab as it was when a reading began, to tell a changed page afterwards.
struct ReadingStart {
    std::string url;
    Uuid navigationID;
    // Holding the view keeps it alive until the reading ends, so comparing pointers later can't
    // mistake a new view at a reused address for this one.
    std::shared_ptr<WebPage> view;
};

// The navigation id catches a reload at the same address, and the view comparison catches a
// replaced view. Both the tab's address and the view's own are compared, since either can differ
// from the start without the other. `start.view` must not be null, which pageContextReady ensures
// before a ReadingStart is made.
bool unchanged(const BrowserTab& tab, const ReadingStart& start) {
    return !tab.isDisposed.get() && tab.currentNavigation.id == start.navigationID && tab.url.get() &&
           tab.url.get()->absoluteString() == start.url && tab.existingWebView() == start.view &&
           start.view->address() == start.url && !tab.loading.get();
}

}  // namespace

std::optional<PageContextSource> pageContextSource(const std::optional<JsonValue>& value) {
    if (!value || !value->isObject()) return std::nullopt;
    return PageContextSource{contextString(*value, "text"), contextBool(*value, "truncated"),
                             contextString(*value, "coverage"), contextString(*value, "kind")};
}

bool pageContextMainContentOnly(const std::optional<std::string>& question) {
    // Built once and reused by later calls. The word boundaries keep "form" from matching inside
    // "information", while "Which settings are here?" matches and so asks for more than the main
    // content.
    static const std::regex pageParts(
        "\\b(navigation|navbar|sidebar|buttons|menus|layout|interface|form|fields|settings|options)\\b",
        std::regex::ECMAScript | std::regex::icase);
    return !question || !std::regex_search(*question, pageParts);
}

PageContextSource withMediaCaptions(const std::optional<PageContextSource>& page,
                                    const std::optional<JsonValue>& captions) {
    std::optional<std::string> captionText;
    bool hasVideo = false;
    if (captions && captions->isObject()) {
        captionText = contextString(*captions, "text");
        hasVideo = contextBool(*captions, "hasVideo").value_or(false);
    }
    // Captions replace the page's own coverage and kind and mark the result truncated, whatever
    // the page said. With no page text the result starts at the captions heading, so a page that
    // gave nothing can still be answered from its transcript.
    if (captionText && !captionText->empty()) {
        std::string text = page && page->text ? *page->text : std::string();
        return PageContextSource{text + "\n\n## loaded media captions\n" + *captionText, true,
                                 captionsCoverage, "page and video transcript"};
    }
    // Without caption text the page source passes through, or an empty source if there was none. A
    // video changes the note and kind but leaves text and truncated as they were.
    PageContextSource result = page.value_or(PageContextSource{});
    if (hasVideo) {
        result.coverage = noTranscriptCoverage;
        result.kind = "video page without transcript";
    }
    return result;
}

PageContextSource pdfContextSections(std::string_view bytes, const CancellationToken* cancel) {
    constexpr const char* unreadable = "this PDF can’t be read or is password protected.";
    // The size is checked before the parser opens the bytes, and an oversized file gets the same
    // message as an unreadable one.
    if (bytes.size() > chatAttachmentFileLimit) fail(unreadable);
    auto document = openPdfText(bytes);
    if (!document) fail(unreadable);
    const int pages = std::max(0, document->pages());
    const int read = std::min<int>(pages, static_cast<int>(chatPdfPageLimit));
    std::string text;
    std::size_t used = 0;
    bool capped = false, anyContent = false;
    for (int index = 0; index < read; ++index) {
        // Checked before each page, so a cancel takes effect after the page in progress rather
        // than in the middle of it.
        if (cancel && cancel->isCancelled()) throw ChatCancelled();
        std::string pageText = document->pageText(index);
        const std::size_t room = used >= pdfContextCharacterLimit ? 0 : pdfContextCharacterLimit - used;
        // Blank pages keep their heading and number, but the heading alone doesn't count as
        // content. That is why `anyContent` looks at the page text and not at `text`, which is
        // non-empty after the first page.
        std::string kept = characterPrefix(pageText, room);
        if (!trimmedWhitespaceAndNewlines(kept).empty()) anyContent = true;
        if (index > 0) text += "\n\n";
        text += "## PDF page " + std::to_string(index + 1) + "\n" + kept;
        // Adds the length of the whole page, not of the part kept, so a cut page pushes the count
        // past the limit and ends the loop. With 159,000 used, a page of 3,000 keeps 1,000
        // characters, `used` becomes 162,000 and `capped` is set.
        used += characterCount(pageText);
        if (used >= pdfContextCharacterLimit) {
            capped = true;
            break;
        }
    }
    // Also reached by a document with no pages, where the loop doesn't run at all.
    if (!anyContent) fail("this PDF has no selectable text. scanned pages need OCR or an image attachment.");
    const bool truncated = pages > static_cast<int>(chatPdfPageLimit) || capped;
    return PageContextSource{
        text, truncated,
        std::string(truncated ? "partial PDF text" : "loaded PDF text; images and scanned pages excluded"),
        std::string("PDF")};
}

PageContextSource renderedPdfContext(PageContextSource sections) {
    if (sections.text) {
        constexpr std::string_view page = "## PDF page ";
        const std::string& text = *sections.text;
        std::string out;
        std::size_t from = 0;
        // Swaps the heading prefix and leaves the number after it alone: "## PDF page 3" becomes
        // "## rendered PDF segment 3". The result grows in a second string because `text` refers
        // into `sections` until the scan is over.
        for (auto at = text.find(page); at != std::string::npos; at = text.find(page, from)) {
            out.append(text, from, at - from);
            out += "## rendered PDF segment ";
            from = at + page.size();
        }
        out.append(text, from);
        sections.text = std::move(out);
    }
    sections.truncated = true;
    sections.coverage = renderedPdfCoverage;
    sections.kind = "PDF";
    return sections;
}

// Keeps the source's own note and adds to it. "loaded PDF text; images and scanned pages excluded"
// with sections selected gains "; selected sections only"; without a selection of sections, a
// missing note stays missing.
std::optional<std::string> pageContextCoverage(const std::optional<std::string>& sourceNote,
                                               bool selectedSections) {
    if (!selectedSections) return sourceNote;
    if (sourceNote) return *sourceNote + "; selected sections only";
    return std::string("selected sections from the loaded document; other sections omitted");
}

TabChatContext finishPageContext(const PageContextSource& source, const PageContextFacts& facts,
                                 const std::optional<std::string>& selection,
                                 const std::optional<std::string>& question) {
    const std::string text = source.text.value_or("");
    auto excerpt = pageContextExcerpt(text, question, selection ? 4000 : 12000);
    const bool selected = selection && !selection->empty();
    // Blank page text is a failure only when there is no selected text either, since a selection
    // alone is enough to ask about.
    if (trimmedWhitespaceAndNewlines(excerpt.text).empty() && !selected) fail(pageContextEmptyText);
    TabChatContext context;
    context.id = Uuid::make();
    context.tabID = facts.tabID;
    context.profileID = facts.profileID;
    context.navigationID = facts.navigationID;
    context.url = facts.url;
    context.title = characterPrefix(facts.title, pageContextTitleLimit);
    context.capturedAt = facts.now;
    context.text = excerpt.text;
    if (selection) context.selection = characterPrefix(*selection, pageContextSelectionLimit);
    // Text can be lost twice: when the source was read and when the excerpt was made. Either one
    // marks the record. The coverage note below depends on the excerpt alone, as the source's
    // losses are already in its own note.
    context.truncated = excerpt.truncated || source.truncated.value_or(false);
    // Taken over the excerpt, not the full source text, so it stands for what the record holds.
    // The same page can give another hash for a question that picks other sections.
    context.hash = hexDigest(context.text);
    context.coverage = pageContextCoverage(source.coverage, excerpt.truncated);
    context.contentKind = source.kind;
    return context;
}

// A true answer also promises a URL and a view that aren't null, which isPdfTab, ReadingStart and
// unchanged rely on. The last test wants tab and view to agree on the address, so text isn't read
// from one page and filed under another.
bool pageContextReady(const BrowserTab& tab) {
    if (tab.isDisposed.get() || tab.page.get() != BrowserPage::web || !tab.url.get()) return false;
    const auto& scheme = tab.url.get()->scheme();
    if (!scheme || (*scheme != "http" && *scheme != "https")) return false;
    const auto& view = tab.existingWebView();
    if (!view || tab.loading.get() || tab.sleeping.get()) return false;
    return view->address() == tab.url.get()->absoluteString();
}

void readTabChatContext(BrowserTab& tab, const std::optional<std::string>& selection,
                        const std::optional<std::string>& question, PageContextServices services,
                        std::function<void(std::optional<TabChatContext>, std::exception_ptr)> done) {
    const Clock& clock = services.clock;
    if (!pageContextReady(tab)) return done(std::nullopt, failureOf(pageContextNotReadyText));
    ReadingStart start{tab.url.get()->absoluteString(), tab.currentNavigation.id, tab.existingWebView()};
    // Whatever comes back is checked against the tab as it is then; the tab may be gone.
    auto weakTab = tab.weak_from_this();
    // `clock` refers to the caller's Clock and not to the local `services`, so that Clock must
    // outlive the reading. The closure holds the tab weakly, so a pending reading doesn't keep a
    // closed tab alive. The title is taken at the end, while address and navigation come from the
    // start, which unchanged has just shown to be equal.
    auto finish = [weakTab, start, selection, question, &clock, done](const PageContextSource& source) {
        auto tab = weakTab.lock();
        if (!tab || !unchanged(*tab, start)) return done(std::nullopt, failureOf(pageContextChangedText));
        try {
            PageContextFacts facts{tab->id,   tab->profileID,   start.navigationID,
                                   start.url, tab->title.get(), clock.now()};
            done(finishPageContext(source, facts, selection, question), nullptr);
        } catch (...) {
            done(std::nullopt, std::current_exception());
        }
    };
    if (selection && !selection->empty()) {
        // Measured before the cut, because finishPageContext sees just the shortened text and
        // couldn't tell. A selection of 5,000 characters arrives there as 4,000 with truncated
        // set. This path runs straight through, so `done` is called before readTabChatContext
        // returns.
        const bool longer = characterCount(*selection) > pageContextSelectionLimit;
        return finish(PageContextSource{characterPrefix(*selection, pageContextSelectionLimit), longer,
                                        std::nullopt, std::nullopt});
    }
    if (isPdfTab(tab)) {
        // The document's own bytes; the text is taken out on a worker, the page may change
        // meanwhile, which the finishing step tells.
        auto* background = &services.background;
        auto* mainQueue = &services.mainQueue;
        auto sections = [background, mainQueue, finish, done](std::string bytes, bool rendered) {
            // Shared so that copies of the job refer to one buffer instead of copying the
            // document.
            auto data = std::make_shared<std::string>(std::move(bytes));
            // The worker works on the bytes alone. The tab is looked at in `finish`, which is
            // posted back to the main queue.
            background->run([data, rendered, mainQueue, finish, done] {
                std::shared_ptr<PageContextSource> source;
                std::exception_ptr error;
                try {
                    auto read = pdfContextSections(*data);
                    source = std::make_shared<PageContextSource>(
                        rendered ? renderedPdfContext(std::move(read)) : std::move(read));
                } catch (...) {
                    // Exceptions must not leave the job on the worker, so the error travels to the
                    // main queue and reaches `done` there.
                    error = std::current_exception();
                }
                mainQueue->post([source, error, finish, done] {
                    if (error) return done(std::nullopt, error);
                    finish(*source);
                });
            });
        };
        std::shared_ptr<PagePrinting> view = start.view;
        return view->mainDocumentData(
            chatAttachmentFileLimit, [view, sections, done](std::optional<std::string> bytes) {
                // The signature at the start decides, not the address: missing bytes or an HTML
                // viewer page both fall through to printing.
                if (bytes && bytes->starts_with("%PDF-")) return sections(std::move(*bytes), false);
                // A viewer page instead of the document's bytes: what it shows, printed.
                view->printedDocumentData(
                    chatAttachmentFileLimit,
                    [sections, done](std::optional<std::string> printed, std::string error) {
                        // An error text counts only when nothing was printed. With neither, an
                        // empty string goes on, and pdfContextSections decides what comes of it.
                        if (!printed && !error.empty())
                            return done(std::nullopt, std::make_exception_ptr(std::runtime_error(error)));
                        sections(printed.value_or(""), true);
                    });
            });
    }
    auto arguments = JsonValue::object(
        {{"mainContentOnly", JsonValue(pageContextMainContentOnly(question))},
         {"characterLimit", JsonValue(static_cast<std::int64_t>(pageContextCharacterLimit))}});
    std::shared_ptr<PageScripts> view = start.view;
    // The page's own scripts can neither see nor change these: they run in the browser's world.
    view->callAsyncScript(
        pageScript("page-reading.js"), arguments, ScriptWorld::client,
        [view, finish, done](const ScriptResult& page) {
            if (page.error)
                return done(std::nullopt, std::make_exception_ptr(std::runtime_error(*page.error)));
            // May be none when the script's answer wasn't an object. The captions are still asked
            // for, because a transcript alone can make a source.
            auto pageSource = pageContextSource(page.value);
            // Runs after the page script has answered, so `finish` sees both results and checks
            // the tab once, after the later one.
            view->callAsyncScript(pageScript("page-captions.js"), JsonValue::object(), ScriptWorld::client,
                                  [pageSource, finish, done](const ScriptResult& captions) {
                                      if (captions.error)
                                          return done(std::nullopt, std::make_exception_ptr(
                                                                        std::runtime_error(*captions.error)));
                                      finish(withMediaCaptions(pageSource, captions.value));
                                  });
        });
}

void readTabSelection(BrowserTab& tab, std::function<void(std::optional<std::string>)> done) {
    if (tab.isDisposed.get()) return done(std::nullopt);
    // With a reader document set, the reader's view is chosen even if it has gone, which gives
    // null and ends the reading instead of falling back to the page beneath.
    auto chosenView = [](const BrowserTab& t) -> std::shared_ptr<WebPage> {
        if (t.readerDocument.get()) return t.readerWebView.lock();
        return t.existingWebView();
    };
    std::shared_ptr<PageScripts> view = chosenView(tab);
    if (!view || !tab.url.get()) return done(std::nullopt);
    const std::string url = tab.url.get()->absoluteString();
    const Uuid navigation = tab.currentNavigation.id;
    auto weakTab = tab.weak_from_this();
    view->callAsyncScript(pageScript("page-selection.js"), JsonValue::object(), ScriptWorld::client,
                          [weakTab, view, url, navigation, chosenView, done](const ScriptResult& result) {
                              auto tab = weakTab.lock();
                              // Choosing the view again catches a switch to or from the reader
                              // view, which can leave address and navigation id untouched. Script
                              // errors, a changed page and an empty selection all end as none.
                              if (result.error || !result.value || !result.value->isString() || !tab ||
                                  tab->isDisposed.get() || tab->currentNavigation.id != navigation ||
                                  !tab->url.get() || tab->url.get()->absoluteString() != url ||
                                  chosenView(*tab) != view || result.value->asString().empty())
                                  return done(std::nullopt);
                              done(result.value->asString());
                          });
}

}  // namespace mirl
