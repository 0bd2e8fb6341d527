/*
 * Shows a block of code as a card with its language and a copy button, and lets it scroll sideways
 * only once it proves too wide. The label starts inside the clip, whose allocation reports an
 * overflow; a tick callback then swaps the clip for a scrolled window, and the card never goes
 * back. Copying sets a flag that a delayed task on the queue clears, and both bring the button up
 * to date through the same method.
 */
#include "gui/ai/ChatGPTCodeSnippet.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <gtkmm/separator.h>

#include "core/ai/ChatGPTAnswerLayout.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/SingleChildWidget.h"

namespace mirl {

namespace {
constexpr std::chrono::milliseconds copiedFor{1500};
}

// Holds the code as wide as it is, asks for no width of its own and clips what the card has no
// room for; it tells the card when that happens.
class ChatGPTCodeSnippet::Clip : public SingleChildWidget {
public:
    Clip(Gtk::Widget& child, std::function<void()> overflowed)
        : SingleChildWidget(child), overflowed_(std::move(overflowed)) {
        set_overflow(Gtk::Overflow::HIDDEN);
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        SingleChildWidget::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // The unwrapped label's minimum is the width of its longest line; passed on, it would
        // force everything around the card to be that wide.
        if (orientation == Gtk::Orientation::HORIZONTAL) minimum = 0;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        // The child is asked directly, as this widget reports its own minimum as 0. With code 900
        // wide in a card of 600, the child gets 900, since GTK wants no allocation below a
        // minimum; the last 300 are clipped, and 900 > 600 reports the overflow.
        child_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        child_.size_allocate(Gtk::Allocation(0, 0, std::max(width, minimum), height), baseline);
        if (minimum > width && overflowed_) overflowed_();
    }

private:
    std::function<void()> overflowed_;
};

ChatGPTCodeSnippet::ChatGPTCodeSnippet(MainQueue& queue, std::string code, std::string language)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), queue_(queue) {
    add_css_class("mirl-code-card");
    set_hexpand(true);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->add_css_class("mirl-code-card-header");
    language_.add_css_class("mirl-code-card-language");
    language_.set_xalign(0);
    language_.set_hexpand(true);
    language_.set_ellipsize(Pango::EllipsizeMode::END);
    header->append(language_);
    auto* copyContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    copyIcon_ = Gtk::make_managed<TarnveldIcon>(MirlIcon::copy, 11);
    copyContent->append(*copyIcon_);
    copyContent->append(copyTitle_);
    copy_.set_child(*copyContent);
    copy_.add_css_class("flat");
    copy_.add_css_class("mirl-code-card-copy");
    setTooltipBeforeShown(copy_, "copy code without formatting");
    copy_.signal_clicked().connect([this] { copyCode(); });
    header->append(copy_);
    append(*header);
    auto* rule = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    rule->add_css_class("mirl-code-card-rule");
    append(*rule);
    code_label_.add_css_class("mirl-code-card-code");
    code_label_.set_selectable(true);
    code_label_.set_wrap(false);
    code_label_.set_xalign(0);
    code_label_.set_yalign(0);
    clip_ = std::make_unique<Clip>(code_label_, [this] {
        // The layout that found the code too wide goes on: the card changes after it.
        if (!sidewaysTick_)
            sidewaysTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
                // Cleared first, because returning false removes the callback and the destructor
                // must not remove it again. Until then the nonzero id keeps repeated overflows
                // from queuing a second swap.
                sidewaysTick_ = 0;
                scrollSideways();
                return false;
            });
    });
    append(*clip_);
    setCode(std::move(code), std::move(language));
    syncCopied();
}

ChatGPTCodeSnippet::~ChatGPTCodeSnippet() {
    if (reset_) queue_.cancel(*reset_);
    if (sidewaysTick_ && GTK_IS_WIDGET(gobj())) remove_tick_callback(sidewaysTick_);
}

void ChatGPTCodeSnippet::scrollSideways() {
    if (scroller_ || !clip_) return;
    // The clip lets go of the code as it goes.
    remove(*clip_);
    // A widget has one parent at a time, so the clip must be gone before the scrolled window can
    // take the label.
    clip_.reset();
    scroller_ = std::make_unique<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    // Nothing scrolls vertically here, so the scrolled window has to ask for the full height of
    // the code.
    scroller_->set_propagate_natural_height(true);
    scroller_->set_child(code_label_);
    append(*scroller_);
}

void ChatGPTCodeSnippet::setCode(std::string code, std::string language) {
    if (code != code_) {
        code_ = std::move(code);
        code_label_.set_text(ChatGPTAnswerLayout::displayedCode(code_));
    }
    const std::string title = ChatGPTAnswerLayout::codeLanguageLabel(language);
    if (language_.get_text().raw() != title) language_.set_text(title);
}

void ChatGPTCodeSnippet::copyCode() {
    auto display = get_display();
    // Without a display nothing reaches a clipboard, so the button goes on offering the copy. What
    // is copied is the code as it was given, not the form the label displays.
    copied_ = static_cast<bool>(display);
    if (display) display->get_clipboard()->set_text(code_);
    ++copyRevision_;
    // Only the latest copy's reset counts: a later copy starts the 1.5 s again.
    if (reset_) queue_.cancel(*reset_);
    // With copies at 0 and 1 s, the first reset, due at 1.5 s, is cancelled and the second comes
    // at 2.5 s. Should the first run anyway, its revision 1 differs from the current 2 and it
    // changes nothing.
    reset_ = queue_.postAfter(copiedFor, [weak = lifetime_.weak(), revision = copyRevision_] {
        auto* self = Lifetime<ChatGPTCodeSnippet>::get(weak);
        if (!self || self->copyRevision_ != revision) return;
        self->reset_.reset();
        self->copied_ = false;
        self->syncCopied();
    });
    syncCopied();
}

void ChatGPTCodeSnippet::syncCopied() {
    copyTitle_.set_text(copied_ ? "copied" : "copy code");
    copyIcon_->setIcon(copied_ ? MirlIcon::check : MirlIcon::copy);
    setAccessibleLabel(copy_, copied_ ? "code copied" : "copy code");
}

}  // namespace mirl
