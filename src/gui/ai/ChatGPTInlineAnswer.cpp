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

// One watch of the toolkit's appearance for every answer: a handler per text view on the
// settings object would make each connection and each change cost as much as there are views.
sigc::signal<void()>& appearanceChanged() {
    static sigc::signal<void()> changed;
    static bool watching = false;
    if (!watching) {
        if (auto settings = Gtk::Settings::get_default()) {
            watching = true;
            settings->property_gtk_theme_name().signal_changed().connect([] { changed.emit(); });
            settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(
                [] { changed.emit(); });
        }
    }
    return changed;
}

std::string describe(const ChatGPTAnswerContent::Block::Style& style) {
    return std::to_string(static_cast<int>(style.kind)) + "/" + std::to_string(style.level) + "/" +
           style.marker;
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

ChatGPTInlineAnswer::ChatGPTInlineAnswer(Open open) : open_(std::move(open)) {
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
    base_ = Gtk::TextTag::create();
    code_ = Gtk::TextTag::create();
    code_->property_family() = "monospace";
    strong_ = Gtk::TextTag::create();
    strong_->property_weight() = Pango::Weight::BOLD;
    emphasis_ = Gtk::TextTag::create();
    emphasis_->property_style() = Pango::Style::ITALIC;
    strike_ = Gtk::TextTag::create();
    for (const auto& tag : {base_, code_, strong_, emphasis_, strike_}) table->add(tag);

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
    appearance_ = appearanceChanged().connect([this] {
        signature_.reset();
        rebuild();
    });
}

ChatGPTInlineAnswer::~ChatGPTInlineAnswer() {
    appearance_.disconnect();
    // A view freed with its parent has lost its ticks with its widget already.
    if (GTK_IS_WIDGET(gobj())) {
        if (tickID_) remove_tick_callback(tickID_);
        if (resizeTick_) remove_tick_callback(resizeTick_);
    }
}

void ChatGPTInlineAnswer::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::TextView::size_allocate_vfunc(width, height, baseline);
    // The text view lays its text out for a new width while it is allocated, and doesn't always
    // ask for the height that needs: it gets it on the next frame.
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    if (natural != height && !resizeTick_)
        resizeTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            resizeTick_ = 0;
            queue_resize();
            return false;
        });
}

bool ChatGPTInlineAnswer::animationsEnabled() const {
    auto settings = Gtk::Settings::get_default();
    return !settings || settings->property_gtk_enable_animations().get_value();
}

bool ChatGPTInlineAnswer::dark() const {
    const Gdk::RGBA fg = get_style_context()->get_color();
    return 0.299 * fg.get_red() + 0.587 * fg.get_green() + 0.114 * fg.get_blue() > 0.5;
}

double ChatGPTInlineAnswer::now() const {
    if (auto clock = get_frame_clock()) return static_cast<double>(clock->get_frame_time()) / 1e6;
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

void ChatGPTInlineAnswer::update(const ChatGPTAnswerContent::Block& block, const Icons& icons, bool streaming,
                                 bool compact) {
    block_ = block;
    icons_ = icons;
    streaming_ = streaming;
    compact_ = compact;
    if (!animationsEnabled()) finishReveals();
    rebuild();
}

void ChatGPTInlineAnswer::rebuild() {
    const bool isDark = dark();
    dark_ = isDark;
    std::string signature = block_.raw + "|" + describe(block_.style) + "|" + (isDark ? "dark" : "light") +
                            "|" + (compact_ ? "true" : "false") + "|" +
                            (block_.streaming ? "true" : "false") + "|";
    for (std::size_t i = 0; i < block_.citations.size(); ++i)
        signature +=
            (i ? "|" : "") + block_.citations[i].url + ":" + std::to_string(block_.citations[i].start);
    for (auto it = icons_.begin(); it != icons_.end(); ++it)
        signature += (it == icons_.begin() ? "" : "|") + it->first;
    if (signature == signature_) return;
    signature_ = signature;

    auto buffer = get_buffer();
    Gtk::TextIter selectionStart, selectionEnd;
    const bool hadSelection = buffer->get_selection_bounds(selectionStart, selectionEnd);
    const int selectedFrom = selectionStart.get_offset(), selectedTo = selectionEnd.get_offset();

    const Layout::TextStyle style = Layout::textStyle(block_.style, compact_);
    base_->property_font_desc() = sizedFont(style.size);
    base_->property_weight() = style.semibold ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL;
    base_->property_foreground_rgba() = grey(Layout::textGrey(isDark));
    base_->property_pixels_inside_wrap() = static_cast<int>(Layout::lineSpacing(compact_));
    base_->property_pixels_below_lines() = static_cast<int>(Layout::lineSpacing(compact_));
    code_->property_font_desc() = sizedFont(Layout::codeSize(style));
    code_->property_family() = "monospace";

    auto table = buffer->get_tag_table();
    for (const auto& tag : linkTags_) table->remove(tag);
    linkTags_.clear();
    for (const auto& tag : revealTags_) table->remove(tag);
    revealTags_.clear();
    revealRanges_.clear();
    chips_.clear();
    chipOffsets_.clear();
    chipLabels_.clear();
    const std::string before = shown_;
    buffer->set_text("");
    shown_.clear();

    std::set<std::string> citationURLs;
    for (const auto& citation : block_.citations) citationURLs.insert(citation.url);
    const Gdk::RGBA linkColor = grey(Layout::textGrey(isDark), 0.55);
    auto runs =
        ChatGPTAnswerContent::inlineText(block_.raw, block_.start, block_.citations, block_.streaming);
    for (const auto& run : runs) {
        // A citation run whose text is its label, with a usable citation behind it, becomes a chip.
        if (run.link && citationURLs.contains(*run.link) &&
            run.text == ChatGPTAnswerContent::citationLabel(*run.link) &&
            std::any_of(block_.citations.begin(), block_.citations.end(),
                        [&](const auto& c) { return c.url == *run.link && isLinkable(c); })) {
            auto url = Url::parse(*run.link);
            const std::string key = siteOriginKey(url).value_or("");
            auto icon = icons_.find(key);
            auto layout = create_pango_layout(run.text);
            Pango::FontDescription labelFont = sizedFont(11);
            labelFont.set_weight(Pango::Weight::MEDIUM);
            layout->set_font_description(labelFont);
            int labelWidth = 0, labelHeight = 0;
            layout->get_pixel_size(labelWidth, labelHeight);
            auto* chip =
                Gtk::make_managed<CitationChip>(run.text, icon == icons_.end() ? nullptr : icon->second,
                                                isDark, Layout::chipWidth(labelWidth));
            chip->set_tooltip_text(url ? url->absoluteString() : *run.link);
            setAccessibleLabel(*chip, run.text);
            chip->signal_clicked().connect([this, address = *run.link] { followLink(address); });
            auto anchor = buffer->create_child_anchor(buffer->end());
            add_child_at_anchor(*chip, anchor);
            chipOffsets_.emplace_back(g_utf8_strlen(shown_.data(), static_cast<gssize>(shown_.size())), chip);
            chips_.push_back(chip);
            chipLabels_.push_back(run.text);
            shown_ += objectReplacement;
            continue;
        }
        std::vector<Glib::RefPtr<Gtk::TextTag>> tags = {base_};
        if (run.code) tags.push_back(code_);
        if (run.strong) tags.push_back(strong_);
        if (run.emphasis) tags.push_back(emphasis_);
        if (run.strikethrough) tags.push_back(strike_);
        if (run.link) {
            auto link = Gtk::TextTag::create();
            link->property_foreground_rgba() = linkColor;
            g_object_set_data_full(G_OBJECT(link->gobj()), urlKey, g_strdup(run.link->c_str()), g_free);
            table->add(link);
            linkTags_.push_back(link);
            tags.push_back(link);
        }
        buffer->insert_with_tags(buffer->end(), run.text, tags);
        shown_ += run.text;
    }
    buffer->apply_tag(base_, buffer->begin(), buffer->end());

    reveal_.reveal(before, shown_, block_.streaming && streaming_ && animationsEnabled(), now());
    applyReveals(now());
    if (hadSelection && selectedTo > selectedFrom && selectedTo <= buffer->end().get_offset())
        buffer->select_range(buffer->get_iter_at_offset(selectedFrom),
                             buffer->get_iter_at_offset(selectedTo));
    setAccessibleLabel(*this, plainText());
}

void ChatGPTInlineAnswer::applyReveals(double now) {
    auto buffer = get_buffer();
    auto table = buffer->get_tag_table();
    const auto& reveals = reveal_.reveals();
    // A frame only changes the tags' colours; tags come and go when the reveals do.
    bool same = revealTags_.size() == reveals.size() && revealRanges_.size() == reveals.size();
    for (std::size_t i = 0; same && i < reveals.size(); ++i)
        same = revealRanges_[i] == std::make_pair(reveals[i].start, reveals[i].length);
    if (!same) {
        for (const auto& tag : revealTags_) table->remove(tag);
        revealTags_.clear();
        revealRanges_.clear();
        for (const auto& reveal : reveals) {
            auto tag = Gtk::TextTag::create();
            table->add(tag);
            buffer->apply_tag(tag, buffer->get_iter_at_offset(static_cast<int>(reveal.start)),
                              buffer->get_iter_at_offset(static_cast<int>(reveal.start + reveal.length)));
            revealTags_.push_back(tag);
            revealRanges_.emplace_back(reveal.start, reveal.length);
        }
    }
    const double white = Layout::textGrey(dark_);
    lastFrame_ = now;
    for (const auto& [offset, chip] : chipOffsets_) chip->set_opacity(1);
    for (std::size_t i = 0; i < reveals.size(); ++i) {
        const double opacity = StreamingAnswerReveal::opacity(reveals[i], now);
        revealTags_[i]->property_foreground_rgba() = grey(white, opacity);
        for (const auto& [offset, chip] : chipOffsets_)
            if (offset >= reveals[i].start && offset < reveals[i].start + reveals[i].length)
                chip->set_opacity(opacity);
    }
    if (reveal_.active() && !tickID_)
        tickID_ = add_tick_callback(sigc::mem_fun(*this, &ChatGPTInlineAnswer::tick));
}

bool ChatGPTInlineAnswer::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const double at = static_cast<double>(clock->get_frame_time()) / 1e6;
    // Words fade in 30 steps a second: each step lays out the fading lines again.
    if (at - lastFrame_ < StreamingAnswerReveal::frameInterval && at >= lastFrame_) return true;
    reveal_.tick(at);
    applyReveals(at);
    if (reveal_.active()) return true;
    tickID_ = 0;
    return false;
}

void ChatGPTInlineAnswer::finishReveals() {
    reveal_.finish();
    auto table = get_buffer()->get_tag_table();
    for (const auto& tag : revealTags_) table->remove(tag);
    revealTags_.clear();
    revealRanges_.clear();
    for (const auto& [offset, chip] : chipOffsets_) chip->set_opacity(1);
    if (tickID_) remove_tick_callback(tickID_);
    tickID_ = 0;
}

std::string ChatGPTInlineAnswer::plainText(int from, int to) const {
    std::string out;
    std::size_t chip = 0;
    int offset = 0;
    const std::string_view text = shown_;
    for (const char* at = shown_.c_str(); *at; at = g_utf8_next_char(at), ++offset) {
        // Compared within the text: a character at its end is shorter than the chip's mark.
        const bool isChip =
            text.substr(static_cast<std::size_t>(at - shown_.c_str())).starts_with(objectReplacement);
        if (offset >= from && offset < to) {
            if (isChip && chip < chipLabels_.size())
                out += chipLabels_[chip];
            else
                out.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
        }
        if (isChip) ++chip;
    }
    return out;
}

std::string ChatGPTInlineAnswer::plainText() const { return plainText(0, std::numeric_limits<int>::max()); }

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
