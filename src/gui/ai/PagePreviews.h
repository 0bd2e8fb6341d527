#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "core/ai/ChatRecords.h"

namespace mirl {

// The time of day of a capture, as the desktop's locale writes times.
std::string captureTimeOfDay(const Date& date);

// The page text a chat used or would send: its title, how much of the page it covers, when it
// was read, and the text itself in a scrolling area.
class PageContextPreview : public Gtk::Box {
public:
    explicit PageContextPreview(const TabChatContext& context);

    const Gtk::Label& coverage() const { return coverage_; }
    const Gtk::Label& captureLine() const { return captureLine_; }
    const Gtk::Label& text() const { return text_; }

private:
    Gtk::Label title_;
    Gtk::Label coverage_;
    Gtk::Label captureLine_;
    Gtk::Label text_;
};

// A screenshot of a tab's visible part: its page's title, when it was taken, and the picture
// (left out when its data is no picture).
class PageCapturePreview : public Gtk::Box {
public:
    explicit PageCapturePreview(const TabChatCapture& capture);

    // The picture; none when the data didn't decode.
    Gtk::Widget* picture() const { return picture_; }

private:
    Gtk::Label title_;
    Gtk::Label time_;
    Gtk::Widget* picture_ = nullptr;
};

// An attached file's name above its text.
class ChatDocumentPreview : public Gtk::Box {
public:
    explicit ChatDocumentPreview(const ChatDocumentAttachment& document);

    const Gtk::Label& text() const { return text_; }

private:
    Gtk::Label name_;
    Gtk::Label text_;
};

}  // namespace mirl
