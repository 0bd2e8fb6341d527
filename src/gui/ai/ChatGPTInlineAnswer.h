#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/button.h>
#include <gtkmm/textview.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ai/ChatGPTAnswerContent.h"
#include "core/ai/StreamingAnswerReveal.h"
#include "core/base/Clock.h"
#include "core/sites/IconImage.h"

namespace mirl {

// A run of consecutive text blocks of an answer (headings, paragraphs, list items with their
// markers) as one selectable rich text: inline Markdown styled, citations as small chips with
// the source's icon and label that open the source, and, while the answer streams, new words
// fading in. One view holds many blocks because a text view is costly to make and lay out; the
// blocks at its start that did not change are left as they are in its buffer. Its colours follow
// the appearance it is drawn in, whenever that changes. The fade only changes how the laid-out
// text is drawn: the words keep their colours, and the parts of the drawing where they stand are
// drawn at their opacity, so that a step of the fade lays nothing out again. Its time is the
// application's clock; the frame clock steps it. Words out of sight of the scrolled view show
// whole at once.
class ChatGPTInlineAnswer : public Glib::ExtraClassInit, public Gtk::TextView {
public:
    using Open = std::function<void(const std::string& address)>;
    // Favicons of the cited sites by site key.
    using Icons = std::map<std::string, IconImageRef>;
    using Block = ChatGPTAnswerContent::Block;

    ChatGPTInlineAnswer(Open open, const Clock& clock);
    ~ChatGPTInlineAnswer() override;

    void update(const std::vector<Block>& blocks, const Icons& icons, bool streaming, bool compact);
    // The text, a line per block ("• " before a list item's text), each chip read as its label:
    // the accessible label, and what copying gives.
    std::string plainText() const;
    // Each block's text alone, chips read as their labels.
    std::vector<std::string> blockTexts() const;
    // The list markers shown, in order.
    std::vector<std::string> markers() const;
    // What a click on a link does: public web pages and the chat's own page links open.
    void followLink(const std::string& address);
    // A new view placed where it will be `width` wide lays its text out there at once, so that
    // it shows at its height in the next frame rather than growing from nothing a frame later.
    void expectWidth(int width);
    // The chips in text order.
    std::vector<Gtk::Button*> chips() const;
    const StreamingAnswerReveal& reveal() const { return reveal_; }
    void finishReveals();
    // Where a link of the text sits, for tests: none when the text has no such link.
    std::optional<std::string> linkAt(int offset) const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // One block in the buffer: the text it stands for there ("\t<marker>\t" first for a list
    // item, U+FFFC where each chip stands) from `start`, a line break before every block but the
    // first.
    struct Segment {
        Block block;
        std::string iconKeys;
        int start = 0;
        std::string shown;
        std::string marker;
        std::vector<Gtk::Button*> chips;
        std::vector<std::string> chipLabels;
        std::vector<Glib::RefPtr<Gtk::TextTag>> linkTags;
    };

    static void classInit(void* klass, void* data);
    void rebuild();
    // Whether a block built in the buffer shows as `block` would.
    static bool sameText(const Block& built, const Block& block);
    // The text, marker, link and chip colours for a light or dark appearance.
    void recolour(bool dark);
    void insertSegment(Segment& segment, bool first);
    Glib::RefPtr<Gtk::TextTag> styleTag(const Block::Style& style);
    Glib::RefPtr<Gtk::TextTag> codeTag(const Block::Style& style);
    std::string iconKeys(const Block& block) const;
    // Lays the whole text out at `width`, which the text view would do only as far down as it is
    // high, and keeps the height it needs.
    void layOutWhole(int width, int baseline);
    void startReveals();
    // Where each fading word stands in the view, a box per line it is on; its list marker shows
    // at once.
    const std::vector<std::vector<graphene_rect_t>>& fadingBoxes();
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    // Whether any of the view is within the scrolled view it stands in (or it stands in none).
    bool inSight() const;
    double now() const;
    bool animationsEnabled() const;
    bool dark() const;
    std::string plainText(int from, int to) const;
    std::string segmentText(const Segment& segment, int from, int to, bool withMarker) const;
    void copySelection();
    void clicked(double x, double y);

    Open open_;
    const Clock& clock_;
    std::vector<Block> blocks_;
    Icons icons_;
    bool streaming_ = false;
    bool compact_ = false;
    std::vector<Segment> segments_;
    // The whole buffer's text as the segments give it: what the fading words are found in.
    std::string shown_;
    Glib::RefPtr<Gtk::TextTag> strong_;
    Glib::RefPtr<Gtk::TextTag> emphasis_;
    Glib::RefPtr<Gtk::TextTag> strike_;
    Glib::RefPtr<Gtk::TextTag> gap_;
    Glib::RefPtr<Gtk::TextTag> listItem_;
    Glib::RefPtr<Gtk::TextTag> marker_;
    // Text and inline-code type by block style.
    std::map<std::string, Glib::RefPtr<Gtk::TextTag>> styleTags_;
    std::map<std::string, Glib::RefPtr<Gtk::TextTag>> codeTags_;
    StreamingAnswerReveal reveal_;
    // By reveal, for the text and width they were found in; empty when they must be found again.
    std::vector<std::vector<graphene_rect_t>> fadingBoxes_;
    // The layout the buffer was built for, the appearance it is coloured for, and the time of the
    // fade's last step.
    std::optional<bool> builtFor_;
    bool dark_ = false;
    double lastFrame_ = 0;
    guint tickID_ = 0;
    guint resizeTick_ = 0;
    int laidOutWidth_ = -1;
    // The height of the whole text laid out at that width.
    int fullHeight_ = -1;
    bool textChanged_ = false;
};

}  // namespace mirl
