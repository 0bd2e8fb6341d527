/*
 * Builds the small views that show what a chat carries: page text, a screenshot or an attached
 * file. Each constructor fills its labels once from the record it is given and keeps no link to
 * it, so a changed record needs a new view. Long text is cut to previewCharacters before it
 * reaches a label and scrolls inside a limited height.
 */
#include "gui/ai/PagePreviews.h"

#include <glibmm/datetime.h>
#include <gtkmm/scrolledwindow.h>
#include <langinfo.h>

#include "core/ai/PageEvidencePresentation.h"
#include "core/base/Text.h"
#include "gui/ai/FittedPicture.h"

namespace mirl {

namespace {

// Beyond this a label lays out slowly; the whole text still goes with the question.
constexpr std::size_t previewCharacters = 20000;

void line(Gtk::Label& label, const std::string& text, const char* css, bool dim) {
    label.set_text(text);
    label.set_xalign(0);
    label.set_wrap(true);
    // Breaks inside a word when it must, so a long address can't force the popover wider.
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.add_css_class(css);
    if (dim) label.add_css_class("dim-label");
}

// Selectable text in a popover takes no keyboard focus: GTK 4.8 asserts when a popover that
// opens hands its focus to a selectable label in a scrolled area.
Gtk::ScrolledWindow& scrollingText(Gtk::Label& text, int height, bool fixed) {
    text.set_selectable(true);
    text.set_focusable(false);
    text.set_valign(Gtk::Align::START);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(text);
    // Without horizontal scrolling the text has to wrap to the width it gets; only the height
    // scrolls.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // A fixed area keeps its height even for one line of text. The other kind grows with the text
    // up to the height and scrolls beyond it.
    if (fixed) {
        scroller->set_size_request(-1, height);
    } else {
        scroller->set_propagate_natural_height(true);
        scroller->set_max_content_height(height);
    }
    return *scroller;
}

}  // namespace

// Converts the instant to the desktop's time zone. Five past three in the afternoon reads "3:05
// PM" in a locale that has an AM marker and "15:05" in one whose marker is empty; the dash in the
// format drops the leading blank before a one-digit hour.
std::string captureTimeOfDay(const Date& date) {
    auto time = Glib::DateTime::create_now_local(static_cast<gint64>(date.unixSeconds()));
    // The short style: hours and minutes, with the locale's AM and PM where it has them.
    const char* am = nl_langinfo(AM_STR);
    return time.format(am && *am ? "%-l:%M %p" : "%H:%M").raw();
}

PageContextPreview::PageContextPreview(const TabChatContext& context)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
    add_css_class("mirl-page-preview");
    line(title_, context.title, "mirl-page-preview-title", false);
    line(coverage_, pageContextCoverage(context), "mirl-page-preview-line", true);
    line(captureLine_, pageContextCaptureLine(context, captureTimeOfDay(context.capturedAt)),
         "mirl-page-preview-line", true);
    // A selection takes the place of the page's whole text.
    line(text_, prefixCharacters(context.selection ? *context.selection : context.text, previewCharacters),
         "mirl-page-preview-text", false);
    append(title_);
    append(coverage_);
    append(captureLine_);
    append(scrollingText(text_, 260, true));
}

PageCapturePreview::PageCapturePreview(const TabChatCapture& capture)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8) {
    add_css_class("mirl-page-preview");
    line(title_, capture.title, "mirl-capture-preview-title", false);
    // The limit works together with the wrapping that line() turned on: the title fills two lines,
    // then ends in an ellipsis.
    title_.set_lines(2);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    line(time_, pageCaptureTimeLine(captureTimeOfDay(capture.capturedAt)), "mirl-capture-preview-time", true);
    append(title_);
    append(time_);
    // When the data doesn't decode, picture_ stays null and the view ends after the time.
    if (auto texture = decodedTexture(capture.jpeg)) {
        picture_ = Gtk::make_managed<FittedPicture>(texture, 280);
        picture_->set_tooltip_text(capture.title);
        append(*picture_);
    }
}

ChatDocumentPreview::ChatDocumentPreview(const ChatDocumentAttachment& document)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 10) {
    add_css_class("mirl-page-preview");
    line(name_, document.name, "mirl-document-preview-name", false);
    // Undoes the wrapping set by line(), so the name stays on one line. Cutting it in the middle
    // keeps the file's ending readable.
    name_.set_wrap(false);
    name_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    line(text_, prefixCharacters(document.text, previewCharacters), "mirl-document-preview-text", false);
    append(name_);
    append(scrollingText(text_, 300, false));
}

}  // namespace mirl
