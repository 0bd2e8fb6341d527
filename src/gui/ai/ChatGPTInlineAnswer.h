#pragma once

#include <gtkmm/button.h>
#include <gtkmm/textview.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/StreamingAnswerReveal.h"
#include "core/sites/IconImage.h"

namespace mirl {

// One text block of an answer (a heading, a paragraph or a list item's text) as selectable rich
// text: its inline Markdown styled, its citations as small chips with the source's icon and
// label that open the source, and, while the answer streams, its new words fading in.
class ChatGPTInlineAnswer : public Gtk::TextView {
public:
    using Open = std::function<void(const std::string& address)>;
    // Favicons of the cited sites by site key.
    using Icons = std::map<std::string, IconImageRef>;

    explicit ChatGPTInlineAnswer(Open open);
    ~ChatGPTInlineAnswer() override;

    void update(const ChatGPTAnswerContent::Block& block, const Icons& icons, bool streaming, bool compact);
    // The text with each chip read as its label: the accessible label, and what copying gives.
    std::string plainText() const;
    // What a click on a link does: public web pages and the chat's own page links open.
    void followLink(const std::string& address);
    // The chips in text order.
    const std::vector<Gtk::Button*>& chips() const { return chips_; }
    const StreamingAnswerReveal& reveal() const { return reveal_; }
    // How many tags fade words in now.
    std::size_t fadingTags() const { return revealTags_.size(); }
    void finishReveals();
    // Where a link of the text sits, for tests: none when the text has no such link.
    std::optional<std::string> linkAt(int offset) const;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void rebuild();
    void applyReveals(double now);
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    double now() const;
    bool animationsEnabled() const;
    bool dark() const;
    std::string plainText(int from, int to) const;
    void copySelection();
    void clicked(double x, double y);

    Open open_;
    ChatGPTAnswerContent::Block block_;
    Icons icons_;
    bool streaming_ = false;
    bool compact_ = false;
    std::optional<std::string> signature_;
    // The buffer's text with U+FFFC where each chip stands, and the chips' labels in order.
    std::string shown_;
    std::vector<std::string> chipLabels_;
    std::vector<Gtk::Button*> chips_;
    std::vector<std::pair<std::size_t, Gtk::Button*>> chipOffsets_;
    Glib::RefPtr<Gtk::TextTag> base_;
    Glib::RefPtr<Gtk::TextTag> code_;
    Glib::RefPtr<Gtk::TextTag> strong_;
    Glib::RefPtr<Gtk::TextTag> emphasis_;
    Glib::RefPtr<Gtk::TextTag> strike_;
    std::vector<Glib::RefPtr<Gtk::TextTag>> linkTags_;
    std::vector<Glib::RefPtr<Gtk::TextTag>> revealTags_;
    std::vector<std::pair<std::size_t, std::size_t>> revealRanges_;
    StreamingAnswerReveal reveal_;
    // The appearance the text was last built for, and when the fading words last changed.
    bool dark_ = false;
    double lastFrame_ = 0;
    guint tickID_ = 0;
    guint resizeTick_ = 0;
    sigc::connection appearance_;
};

}  // namespace mirl
