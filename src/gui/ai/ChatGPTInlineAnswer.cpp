#include "gui/ai/ChatGPTInlineAnswer.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <limits>
#include <set>

#include "core/ai/ChatGPTAnswerLayout.h"
#include "core/ai/ChatLinks.h"
#include "core/base/SiteOriginKey.h"
#include "gui/sites/SiteIconView.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

namespace Layout = ChatGPTAnswerLayout;

const char* const objectReplacement = "\xEF\xBF\xBC";  // U+FFFC, where a chip stands
const char* const urlKey = "mirl-link-url";

Pango::FontDescription sizedFont(double size) {
    Pango::FontDescription font;
    font.set_absolute_size(size * PANGO_SCALE);
    return font;
}

Gdk::RGBA grey(double white, double alpha = 1) {
    Gdk::RGBA color;
    color.set_rgba(white, white, white, alpha);
    return color;
}

void (*textViewCssChanged)(GtkWidget*, GtkCssStyleChange*) = nullptr;

// What a block's chips look like depends on the favicons of its cited sites.
std::string siteKey(const std::string& address) { return siteOriginKey(Url::parse(address)).value_or(""); }

std::string styleKey(const ChatGPTAnswerLayout::TextStyle& style) {
    return std::to_string(style.size) + (style.semibold ? "/semibold" : "");
}

// A citation inside the text: 22 points high, as wide as its label allows up to 180.
class CitationChip : public Gtk::Button {
public:
    CitationChip(const std::string& label, const IconImageRef& favicon, bool dark, double width) {
        // The text view reserves a child's least size when it lays out the line: the chip's is
        // fixed from the start, before any style reaches it.
        set_size_request(static_cast<int>(width), static_cast<int>(Layout::chipHeight));
        add_css_class("mirl-citation-chip");
        add_css_class(dark ? "dark" : "light");
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        Gtk::Widget* icon = favicon ? makeSiteIconView(*favicon, 13) : nullptr;
        if (!icon) {
            auto* globe = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 11);
            globe->add_css_class("mirl-citation-chip-globe");
            icon = globe;
        }
        icon->set_size_request(13, 13);
        icon->set_valign(Gtk::Align::CENTER);
        icon->set_overflow(Gtk::Overflow::HIDDEN);
        icon->add_css_class("mirl-citation-chip-icon");
        content->append(*icon);
        auto* text = Gtk::make_managed<Gtk::Label>(label);
        text->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        text->set_hexpand(true);
        text->set_xalign(0);
        text->add_css_class("mirl-citation-chip-label");
        content->append(*text);
        set_child(*content);
        set_can_focus(false);
    }
};

}  // namespace

ChatGPTInlineAnswer::ChatGPTInlineAnswer(Open open, const Clock& clock)
    : Glib::ObjectBase("MirlAnswerText"),
      Glib::ExtraClassInit(&ChatGPTInlineAnswer::classInit),
      open_(std::move(open)),
      clock_(clock) {
    add_css_class("mirl-answer-text");
    set_editable(false);
    set_cursor_visible(false);
    set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    set_accepts_tab(false);
    set_hexpand(true);
    set_left_margin(0);
    set_right_margin(0);
    set_top_margin(0);
    set_bottom_margin(0);
    auto table = get_buffer()->get_tag_table();
    strong_ = Gtk::TextTag::create();
    strong_->property_weight() = Pango::Weight::BOLD;
    emphasis_ = Gtk::TextTag::create();
    emphasis_->property_style() = Pango::Style::ITALIC;
    strike_ = Gtk::TextTag::create();
    // Blocks stand apart as the rows of the answer do.
    gap_ = Gtk::TextTag::create();
    gap_->property_pixels_above_lines() = static_cast<int>(Layout::blockSpacing);
    // A list item: its marker aligned to the end of an 18-point column, its text 10 points
    // further, and its wrapped lines under its text.
    listItem_ = Gtk::TextTag::create();
    const int textStart = static_cast<int>(Layout::markerWidth) + 10;
    listItem_->property_indent() = -textStart;
    Pango::TabArray tabs(2, true);
    tabs.set_tab(0, Pango::TabAlign::RIGHT, static_cast<int>(Layout::markerWidth));
    tabs.set_tab(1, Pango::TabAlign::LEFT, textStart);
    listItem_->property_tabs() = tabs;
    marker_ = Gtk::TextTag::create();
    marker_->property_foreground_rgba() = grey(Layout::textGrey(dark_), 0.6);
    for (const auto& tag : {strong_, emphasis_, strike_, gap_, listItem_, marker_}) table->add(tag);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_released().connect([this](int, double x, double y) { clicked(x, y); });
    add_controller(click);
    // The pointing hand over links.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_motion().connect([this](double x, double y) {
        int bx = 0, by = 0;
        window_to_buffer_coords(Gtk::TextWindowType::WIDGET, static_cast<int>(x), static_cast<int>(y), bx,
                                by);
        Gtk::TextIter iter;
        bool overLink = false;
        if (get_iter_at_location(iter, bx, by))
            for (const auto& tag : iter.get_tags())
                if (g_object_get_data(G_OBJECT(tag->gobj()), urlKey)) overLink = true;
        gtk_widget_set_cursor_from_name(GTK_WIDGET(gobj()), overLink ? "pointer" : "text");
    });
    add_controller(motion);
    // Copying reads chips as their labels; the text view's own copy would drop them.
    g_signal_connect(gobj(), "copy-clipboard", G_CALLBACK(+[](GtkTextView* view, gpointer self) {
                         static_cast<ChatGPTInlineAnswer*>(self)->copySelection();
                         g_signal_stop_emission_by_name(view, "copy-clipboard");
                     }),
                     this);
    // The view going away from the screen shows its text whole.
    signal_unmap().connect([this] { finishReveals(); });
}

void ChatGPTInlineAnswer::classInit(void* klass, void*) {
    // The appearance reaches the view as its style: the browser's own choice of light or dark, the
    // desktop's and the theme's all change the colour it inherits, which is what it is drawn in.
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    textViewCssChanged = widgetClass->css_changed;
    widgetClass->css_changed = [](GtkWidget* widget, GtkCssStyleChange* change) {
        if (textViewCssChanged) textViewCssChanged(widget, change);
        auto* self =
            dynamic_cast<ChatGPTInlineAnswer*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget)));
        if (self && self->dark() != self->dark_) self->recolour(!self->dark_);
    };
}

ChatGPTInlineAnswer::~ChatGPTInlineAnswer() {
    // A view freed with its parent has lost its ticks with its widget already.
    if (GTK_IS_WIDGET(gobj())) {
        if (tickID_) remove_tick_callback(tickID_);
        if (resizeTick_) remove_tick_callback(resizeTick_);
    }
}

void ChatGPTInlineAnswer::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                        int& minimumBaseline, int& naturalBaseline) const {
    Gtk::TextView::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation != Gtk::Orientation::VERTICAL) return;
    // The text view adds each chip's height to its own once more, under the last line: the
    // lines end where the text does.
    auto* self = const_cast<ChatGPTInlineAnswer*>(this);
    int y = 0, height = 0;
    self->get_line_yrange(self->get_buffer()->end(), y, height);
    const int text = y + height;
    if (text > 0 && text < minimum) minimum = natural = text;
    // Before its first allocation the text view lays its text out as narrow as can be, a word or
    // less a line, and measures it many times too high: the answer would stand that high for a
    // frame and the page following it would be pulled back as it shrinks. It is laid out whole
    // when it is first allocated and grows from nothing then.
    if (laidOutWidth_ < 0) {
        minimum = natural = 0;
        return;
    }
    // Between changes the text keeps the height it had laid out whole.
    if (fullHeight_ > 0 && !textChanged_ && (forSize < 0 || forSize == laidOutWidth_))
        minimum = natural = fullHeight_;
}

void ChatGPTInlineAnswer::size_allocate_vfunc(int width, int height, int baseline) {
    // The text view lays out its text for a new width or new text only as far down as it is
    // high, and the rest when idle: the height all of it needs would come frames later, and the
    // rows under it would jump. Allocated as high as it may grow first, it lays out all at once.
    if (width != laidOutWidth_ || textChanged_) layOutWhole(width, baseline);
    Gtk::TextView::size_allocate_vfunc(width, height, baseline);
    if (fullHeight_ != height && !resizeTick_)
        resizeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            resizeTick_ = 0;
            queue_resize();
            return false;
        });
}

void ChatGPTInlineAnswer::layOutWhole(int width, int baseline) {
    fadingBoxes_.clear();
    Gtk::TextView::size_allocate_vfunc(width, std::numeric_limits<short>::max(), baseline);
    laidOutWidth_ = width;
    fullHeight_ = -1;
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    measure_vfunc(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    fullHeight_ = natural;
    textChanged_ = false;
}

void ChatGPTInlineAnswer::expectWidth(int width) {
    if (laidOutWidth_ >= 0 || width <= 0 || !get_mapped()) return;
    layOutWhole(width, -1);
    queue_resize();
}

bool ChatGPTInlineAnswer::animationsEnabled() const {
    auto settings = Gtk::Settings::get_default();
    return !settings || settings->property_gtk_enable_animations().get_value();
}

bool ChatGPTInlineAnswer::dark() const {
    const Gdk::RGBA fg = get_style_context()->get_color();
    return 0.299 * fg.get_red() + 0.587 * fg.get_green() + 0.114 * fg.get_blue() > 0.5;
}

double ChatGPTInlineAnswer::now() const { return std::chrono::duration<double>(clock_.monotonic()).count(); }

void ChatGPTInlineAnswer::update(const std::vector<Block>& blocks, const Icons& icons, bool streaming,
                                 bool compact) {
    blocks_ = blocks;
    icons_ = icons;
    streaming_ = streaming;
    compact_ = compact;
    if (!animationsEnabled()) finishReveals();
    rebuild();
}

std::string ChatGPTInlineAnswer::iconKeys(const Block& block) const {
    // Only the favicons of its own sources change how a block looks.
    std::string keys;
    for (const auto& citation : block.citations) {
        const std::string key = siteKey(citation.url);
        if (icons_.contains(key)) keys += key + "|";
    }
    return keys;
}

Glib::RefPtr<Gtk::TextTag> ChatGPTInlineAnswer::styleTag(const Block::Style& blockStyle) {
    const Layout::TextStyle style = Layout::textStyle(blockStyle, compact_);
    auto& tag = styleTags_[styleKey(style)];
    if (!tag) {
        tag = Gtk::TextTag::create();
        tag->property_font_desc() = sizedFont(style.size);
        tag->property_weight() = style.semibold ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL;
        tag->property_foreground_rgba() = grey(Layout::textGrey(dark_));
        tag->property_pixels_inside_wrap() = static_cast<int>(Layout::lineSpacing(compact_));
        tag->property_pixels_below_lines() = static_cast<int>(Layout::lineSpacing(compact_));
        get_buffer()->get_tag_table()->add(tag);
        // Under every other tag: bold, code, links and fading words are drawn over it.
        tag->set_priority(0);
    }
    return tag;
}

Glib::RefPtr<Gtk::TextTag> ChatGPTInlineAnswer::codeTag(const Block::Style& blockStyle) {
    const Layout::TextStyle style = Layout::textStyle(blockStyle, compact_);
    auto& tag = codeTags_[styleKey(style)];
    if (!tag) {
        tag = Gtk::TextTag::create();
        tag->property_font_desc() = sizedFont(Layout::codeSize(style));
        tag->property_family() = "monospace";
        get_buffer()->get_tag_table()->add(tag);
    }
    return tag;
}

bool ChatGPTInlineAnswer::sameText(const Block& built, const Block& block) {
    if (built == block) return true;
    // An answer that finishes marks all its blocks finished: those whose text needed no repair
    // while it streamed read the same, and building them again would hold a long answer's last
    // update for as long as building it whole.
    return built.style == block.style && built.raw == block.raw && built.start == block.start &&
           built.language == block.language && built.citations == block.citations &&
           ChatGPTAnswerContent::streamingReadsTheSame(block.raw, block.start, block.citations);
}

void ChatGPTInlineAnswer::rebuild() {
    auto buffer = get_buffer();
    auto table = buffer->get_tag_table();
    Gtk::TextIter selectionStart, selectionEnd;
    const bool hadSelection = buffer->get_selection_bounds(selectionStart, selectionEnd);
    const int selectedFrom = selectionStart.get_offset(), selectedTo = selectionEnd.get_offset();
    if (const bool drawnDark = dark(); drawnDark != dark_) recolour(drawnDark);
    bool changed = false;
    if (builtFor_ != compact_) {
        // Another layout: every block is built again in its type.
        builtFor_ = compact_;
        for (auto* tags : {&styleTags_, &codeTags_}) {
            for (const auto& entry : *tags) table->remove(entry.second);
            tags->clear();
        }
        for (const auto& segment : segments_)
            for (const auto& tag : segment.linkTags) table->remove(tag);
        segments_.clear();
        buffer->set_text("");
        changed = true;
    }
    // The blocks at the start that are as they were stay in the buffer; the rest is built again.
    std::size_t same = 0;
    while (same < segments_.size() && same < blocks_.size() && segments_[same].iconKeys == iconKeys(blocks_[same]) &&
           sameText(segments_[same].block, blocks_[same])) {
        segments_[same].block.streaming = blocks_[same].streaming;
        ++same;
    }
    if (same < segments_.size()) {
        const int from = same == 0 ? 0 : segments_[same].start - 1;
        for (std::size_t i = same; i < segments_.size(); ++i)
            for (const auto& tag : segments_[i].linkTags) table->remove(tag);
        segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(same), segments_.end());
        buffer->erase(buffer->get_iter_at_offset(from), buffer->end());
        changed = true;
    }
    for (std::size_t i = same; i < blocks_.size(); ++i) {
        Segment segment;
        segment.block = blocks_[i];
        segment.iconKeys = iconKeys(blocks_[i]);
        insertSegment(segment, i == 0);
        segments_.push_back(std::move(segment));
        changed = true;
    }
    if (!changed) return;
    textChanged_ = true;
    // New text in a view on screen is laid out whole at once, at the width it has: the next
    // layout gives it its new height in one go, and the page following it scrolls in that same
    // frame, instead of a frame at its old height first.
    if (get_mapped() && laidOutWidth_ > 0) {
        layOutWhole(laidOutWidth_, -1);
        queue_resize();
    }

    const std::string before = shown_;
    shown_.clear();
    for (std::size_t i = 0; i < segments_.size(); ++i) shown_ += (i ? "\n" : "") + segments_[i].shown;
    const bool arriving = !blocks_.empty() && blocks_.back().streaming;
    lastFrame_ = now();
    reveal_.reveal(before, shown_, arriving && streaming_ && animationsEnabled() && inSight(), lastFrame_);
    startReveals();
    if (hadSelection && selectedTo > selectedFrom && selectedTo <= buffer->end().get_offset())
        buffer->select_range(buffer->get_iter_at_offset(selectedFrom),
                             buffer->get_iter_at_offset(selectedTo));
    setAccessibleLabel(*this, plainText());
}

void ChatGPTInlineAnswer::recolour(bool dark) {
    dark_ = dark;
    const double white = Layout::textGrey(dark_);
    for (const auto& entry : styleTags_) entry.second->property_foreground_rgba() = grey(white);
    marker_->property_foreground_rgba() = grey(white, 0.6);
    for (const auto& segment : segments_) {
        for (const auto& tag : segment.linkTags) tag->property_foreground_rgba() = grey(white, 0.55);
        for (auto* chip : segment.chips) {
            chip->remove_css_class(dark_ ? "light" : "dark");
            chip->add_css_class(dark_ ? "dark" : "light");
        }
    }
}

void ChatGPTInlineAnswer::insertSegment(Segment& segment, bool first) {
    auto buffer = get_buffer();
    auto table = buffer->get_tag_table();
    const Block& block = segment.block;
    if (!first) buffer->insert_with_tag(buffer->end(), "\n", styleTag(segments_.back().block.style));
    segment.start = buffer->end().get_offset();
    const auto style = styleTag(block.style);
    if (block.style.kind == Block::Kind::list) {
        segment.marker = block.style.marker;
        const std::string prefix = "\t" + segment.marker + "\t";
        buffer->insert_with_tags(buffer->end(), prefix, {style, marker_});
        segment.shown += prefix;
    }

    std::set<std::string> citationURLs;
    for (const auto& citation : block.citations) citationURLs.insert(citation.url);
    const Gdk::RGBA linkColor = grey(Layout::textGrey(dark_), 0.55);
    auto runs = ChatGPTAnswerContent::inlineText(block.raw, block.start, block.citations, block.streaming);
    for (const auto& run : runs) {
        // A citation run whose text is its label, with a usable citation behind it, becomes a chip.
        if (run.link && citationURLs.contains(*run.link) &&
            run.text == ChatGPTAnswerContent::citationLabel(*run.link) &&
            std::any_of(block.citations.begin(), block.citations.end(),
                        [&](const auto& c) { return c.url == *run.link && isLinkable(c); })) {
            auto url = Url::parse(*run.link);
            auto icon = icons_.find(siteKey(*run.link));
            auto layout = create_pango_layout(run.text);
            Pango::FontDescription labelFont = sizedFont(11);
            labelFont.set_weight(Pango::Weight::MEDIUM);
            layout->set_font_description(labelFont);
            int labelWidth = 0, labelHeight = 0;
            layout->get_pixel_size(labelWidth, labelHeight);
            auto* chip =
                Gtk::make_managed<CitationChip>(run.text, icon == icons_.end() ? nullptr : icon->second,
                                                dark_, Layout::chipWidth(labelWidth));
            setTooltipBeforeShown(*chip, url ? url->absoluteString() : *run.link);
            setAccessibleLabel(*chip, run.text);
            chip->signal_clicked().connect([this, address = *run.link] { followLink(address); });
            auto anchor = buffer->create_child_anchor(buffer->end());
            add_child_at_anchor(*chip, anchor);
            segment.chips.push_back(chip);
            segment.chipLabels.push_back(run.text);
            segment.shown += objectReplacement;
            continue;
        }
        std::vector<Glib::RefPtr<Gtk::TextTag>> tags = {style};
        if (run.code) tags.push_back(codeTag(block.style));
        if (run.strong) tags.push_back(strong_);
        if (run.emphasis) tags.push_back(emphasis_);
        if (run.strikethrough) tags.push_back(strike_);
        if (run.link) {
            auto link = Gtk::TextTag::create();
            link->property_foreground_rgba() = linkColor;
            g_object_set_data_full(G_OBJECT(link->gobj()), urlKey, g_strdup(run.link->c_str()), g_free);
            table->add(link);
            segment.linkTags.push_back(link);
            tags.push_back(link);
        }
        buffer->insert_with_tags(buffer->end(), run.text, tags);
        segment.shown += run.text;
    }
    const auto begin = buffer->get_iter_at_offset(segment.start);
    buffer->apply_tag(style, begin, buffer->end());
    if (segment.marker.size()) buffer->apply_tag(listItem_, begin, buffer->end());
    // The space above a line comes from its first character.
    if (!first && begin != buffer->end()) {
        auto next = begin;
        next.forward_char();
        buffer->apply_tag(gap_, begin, next);
    }
}

void ChatGPTInlineAnswer::startReveals() {
    fadingBoxes_.clear();
    queue_draw();
    if (reveal_.active() && !tickID_)
        tickID_ = add_tick_callback(sigc::mem_fun(*this, &ChatGPTInlineAnswer::tick));
}

bool ChatGPTInlineAnswer::inSight() const {
    auto* self = const_cast<GtkWidget*>(GTK_WIDGET(gobj()));
    GtkWidget* scroller = gtk_widget_get_ancestor(self, GTK_TYPE_SCROLLED_WINDOW);
    graphene_rect_t bounds;
    if (!scroller || !gtk_widget_compute_bounds(self, scroller, &bounds)) return true;
    // A view not laid out yet stands where it will grow from.
    return bounds.origin.y < static_cast<float>(gtk_widget_get_height(scroller)) &&
           bounds.origin.y + bounds.size.height > 0;
}

bool ChatGPTInlineAnswer::tick(const Glib::RefPtr<Gdk::FrameClock>&) {
    const double at = now();
    // Words fade in 30 steps a second; a step only draws the view again.
    if (at - lastFrame_ < StreamingAnswerReveal::frameInterval && at >= lastFrame_) return true;
    // Nobody sees words fade out of sight: they show whole, and no more frames are drawn for them.
    if (!inSight()) {
        tickID_ = 0;
        finishReveals();
        return false;
    }
    lastFrame_ = at;
    const std::size_t fading = reveal_.reveals().size();
    reveal_.tick(at);
    if (reveal_.reveals().size() != fading) fadingBoxes_.clear();
    queue_draw();
    if (reveal_.active()) return true;
    tickID_ = 0;
    return false;
}

void ChatGPTInlineAnswer::finishReveals() {
    reveal_.finish();
    fadingBoxes_.clear();
    queue_draw();
    if (tickID_) remove_tick_callback(tickID_);
    tickID_ = 0;
}

const std::vector<std::vector<graphene_rect_t>>& ChatGPTInlineAnswer::fadingBoxes() {
    const auto& reveals = reveal_.reveals();
    if (fadingBoxes_.size() == reveals.size()) return fadingBoxes_;
    fadingBoxes_.clear();
    // The list markers' tabs and marks, by offset: they are not part of any word's fade.
    std::vector<std::pair<int, int>> markers;
    for (const auto& segment : segments_)
        if (!segment.marker.empty())
            markers.emplace_back(segment.start,
                                 segment.start + 2 +
                                     static_cast<int>(g_utf8_strlen(
                                         segment.marker.data(), static_cast<gssize>(segment.marker.size()))));
    auto buffer = get_buffer();
    for (const auto& reveal : reveals) {
        std::vector<graphene_rect_t> boxes;
        const int end = static_cast<int>(reveal.start + reveal.length);
        for (auto at = buffer->get_iter_at_offset(static_cast<int>(reveal.start));
             !at.is_end() && at.get_offset() < end; at.forward_char()) {
            const int offset = at.get_offset();
            if (std::any_of(markers.begin(), markers.end(),
                            [&](const auto& m) { return offset >= m.first && offset < m.second; }))
                continue;
            Gdk::Rectangle place;
            get_iter_location(at, place);
            int x = 0, y = 0;
            buffer_to_window_coords(Gtk::TextWindowType::WIDGET, place.get_x(), place.get_y(), x, y);
            const graphene_rect_t box = GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y),
                                                           static_cast<float>(place.get_width()),
                                                           static_cast<float>(place.get_height()));
            // Characters side by side on one line make one box.
            if (!boxes.empty()) {
                graphene_rect_t& last = boxes.back();
                const bool sameLine = box.origin.y < last.origin.y + last.size.height &&
                                      last.origin.y < box.origin.y + box.size.height &&
                                      box.origin.x >= last.origin.x;
                if (sameLine) {
                    graphene_rect_union(&last, &box, &last);
                    continue;
                }
            }
            boxes.push_back(box);
        }
        fadingBoxes_.push_back(std::move(boxes));
    }
    return fadingBoxes_;
}

void ChatGPTInlineAnswer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!reveal_.active()) {
        Gtk::TextView::snapshot_vfunc(snapshot);
        return;
    }
    // The text is drawn once, as the text view draws it, and that drawing is then shown piece by
    // piece: where a word fades, at its opacity (nothing before it starts); everywhere else whole.
    auto drawn = Gtk::Snapshot::create();
    Gtk::TextView::snapshot_vfunc(drawn);
    GskRenderNode* text = gtk_snapshot_to_node(drawn->gobj());
    if (!text) return;
    struct Fade {
        graphene_rect_t box;
        double opacity;
    };
    std::vector<Fade> fades;
    const auto& boxes = fadingBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const double opacity = StreamingAnswerReveal::opacity(reveal_.reveals()[i], lastFrame_);
        if (opacity >= 1) continue;
        for (const auto& box : boxes[i]) {
            // Words side by side that are as far in (those that started together) are drawn as
            // one piece: each piece draws the text once more.
            if (!fades.empty()) {
                Fade& last = fades.back();
                if (last.opacity == opacity && last.box.origin.y == box.origin.y &&
                    last.box.size.height == box.size.height &&
                    last.box.origin.x + last.box.size.width == box.origin.x) {
                    last.box.size.width += box.size.width;
                    continue;
                }
            }
            fades.push_back({box, opacity});
        }
    }
    auto* out = snapshot->gobj();
    auto piece = [&](const graphene_rect_t& box) {
        if (box.size.width <= 0 || box.size.height <= 0) return;
        gtk_snapshot_push_clip(out, &box);
        gtk_snapshot_append_node(out, text);
        gtk_snapshot_pop(out);
    };
    // What lies outside every fading box, in bands between the boxes' tops and bottoms.
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(text, &bounds);
    const float left = bounds.origin.x, right = bounds.origin.x + bounds.size.width;
    std::vector<float> edges = {bounds.origin.y, bounds.origin.y + bounds.size.height};
    for (const auto& fade : fades) {
        edges.push_back(fade.box.origin.y);
        edges.push_back(fade.box.origin.y + fade.box.size.height);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (std::size_t band = 0; band + 1 < edges.size(); ++band) {
        const float top = edges[band], bottom = edges[band + 1];
        if (top < bounds.origin.y || bottom > bounds.origin.y + bounds.size.height) continue;
        std::vector<std::pair<float, float>> covered;
        for (const auto& fade : fades)
            if (fade.box.origin.y <= top && fade.box.origin.y + fade.box.size.height >= bottom)
                covered.emplace_back(fade.box.origin.x, fade.box.origin.x + fade.box.size.width);
        std::sort(covered.begin(), covered.end());
        float x = left;
        for (const auto& [from, to] : covered) {
            if (from > x) piece(GRAPHENE_RECT_INIT(x, top, from - x, bottom - top));
            x = std::max(x, to);
        }
        if (x < right) piece(GRAPHENE_RECT_INIT(x, top, right - x, bottom - top));
    }
    for (const auto& fade : fades) {
        if (fade.opacity <= 0) continue;
        gtk_snapshot_push_clip(out, &fade.box);
        gtk_snapshot_push_opacity(out, fade.opacity);
        gtk_snapshot_append_node(out, text);
        gtk_snapshot_pop(out);
        gtk_snapshot_pop(out);
    }
    gsk_render_node_unref(text);
}

std::string ChatGPTInlineAnswer::segmentText(const Segment& segment, int from, int to,
                                             bool withMarker) const {
    std::string out;
    std::size_t chip = 0;
    int offset = segment.start;
    // A list item's text starts behind its marker's two tabs.
    const int textStart = segment.marker.empty()
                              ? segment.start
                              : segment.start + 2 +
                                    static_cast<int>(g_utf8_strlen(
                                        segment.marker.data(), static_cast<gssize>(segment.marker.size())));
    const std::string_view text = segment.shown;
    for (const char* at = segment.shown.c_str(); *at; at = g_utf8_next_char(at), ++offset) {
        // Compared within the text: a character at its end is shorter than the chip's mark.
        const bool isChip =
            text.substr(static_cast<std::size_t>(at - segment.shown.c_str())).starts_with(objectReplacement);
        if (offset >= from && offset < to) {
            if (offset < textStart) {
                // The first tab reads as nothing, the marker as itself, the second tab as a space.
                if (withMarker && offset == textStart - 1)
                    out += " ";
                else if (withMarker && offset > segment.start)
                    out.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
            } else if (isChip && chip < segment.chipLabels.size()) {
                out += segment.chipLabels[chip];
            } else {
                out.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
            }
        }
        if (isChip && offset >= textStart) ++chip;
    }
    return out;
}

std::string ChatGPTInlineAnswer::plainText(int from, int to) const {
    std::string out;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Segment& segment = segments_[i];
        if (i && segment.start - 1 >= from && segment.start - 1 < to) out += "\n";
        out += segmentText(segment, from, to, true);
    }
    return out;
}

std::string ChatGPTInlineAnswer::plainText() const { return plainText(0, std::numeric_limits<int>::max()); }

std::vector<std::string> ChatGPTInlineAnswer::blockTexts() const {
    std::vector<std::string> out;
    for (const auto& segment : segments_)
        out.push_back(segmentText(segment, 0, std::numeric_limits<int>::max(), false));
    return out;
}

std::vector<std::string> ChatGPTInlineAnswer::markers() const {
    std::vector<std::string> out;
    for (const auto& segment : segments_)
        if (!segment.marker.empty()) out.push_back(segment.marker);
    return out;
}

std::vector<Gtk::Button*> ChatGPTInlineAnswer::chips() const {
    std::vector<Gtk::Button*> out;
    for (const auto& segment : segments_) out.insert(out.end(), segment.chips.begin(), segment.chips.end());
    return out;
}

void ChatGPTInlineAnswer::copySelection() {
    Gtk::TextIter start, end;
    if (!get_buffer()->get_selection_bounds(start, end) || start.get_offset() == end.get_offset()) return;
    if (auto display = get_display())
        display->get_clipboard()->set_text(plainText(start.get_offset(), end.get_offset()));
}

std::optional<std::string> ChatGPTInlineAnswer::linkAt(int offset) const {
    auto iter = get_buffer()->get_iter_at_offset(offset);
    for (const auto& tag : iter.get_tags())
        if (auto* url = static_cast<const char*>(g_object_get_data(G_OBJECT(tag->gobj()), urlKey)))
            return std::string(url);
    return std::nullopt;
}

void ChatGPTInlineAnswer::clicked(double x, double y) {
    Gtk::TextIter start, end;
    // A drag that selected text is no click on a link.
    if (get_buffer()->get_selection_bounds(start, end) && start.get_offset() != end.get_offset()) return;
    int bx = 0, by = 0;
    window_to_buffer_coords(Gtk::TextWindowType::WIDGET, static_cast<int>(x), static_cast<int>(y), bx, by);
    Gtk::TextIter iter;
    if (!get_iter_at_location(iter, bx, by)) return;
    if (auto link = linkAt(iter.get_offset())) followLink(*link);
}

void ChatGPTInlineAnswer::followLink(const std::string& address) {
    if (!open_) return;
    if (auto web = publicWebURL(address)) {
        open_(web->absoluteString());
        return;
    }
    if (auto url = Url::parse(address); url && chatContextID(*url)) open_(url->absoluteString());
}

}  // namespace mirl
