#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"

namespace mirl {

class TarnveldIcon;

// One fenced code block of an answer: a card with the language, a copy button and the code in
// a monospaced font that scrolls sideways instead of wrapping. A long answer has many cards and
// most of their code fits: a card puts its code in a scrolled view only once it is wider than
// the card, and clips it until then.
class ChatGPTCodeSnippet : public Gtk::Box {
public:
    ChatGPTCodeSnippet(MainQueue& queue, std::string code, std::string language);
    ~ChatGPTCodeSnippet() override;

    // A streaming block keeps its card while its code grows.
    void setCode(std::string code, std::string language);
    // Puts the whole code on the clipboard; the button says "copied" for 1.5 s after the latest.
    void copyCode();
    bool copied() const { return copied_; }
    const std::string& code() const { return code_; }
    const Gtk::Label& codeLabel() const { return code_label_; }
    const Gtk::Label& languageLabel() const { return language_; }
    Gtk::Button& copyButton() { return copy_; }
    // The scrolled view the code moved into when it grew wider than the card, if it did.
    Gtk::ScrolledWindow* sidewaysScroller() { return scroller_.get(); }

private:
    class Clip;
    void syncCopied();
    // Moves the code from its clip into a scrolled view, after the layout that found it too wide.
    void scrollSideways();

    MainQueue& queue_;
    std::string code_;
    bool copied_ = false;
    int copyRevision_ = 0;
    std::optional<MainQueue::TaskID> reset_;
    Gtk::Label language_;
    Gtk::Button copy_;
    Gtk::Label copyTitle_;
    TarnveldIcon* copyIcon_ = nullptr;
    Gtk::Label code_label_;
    std::unique_ptr<Clip> clip_;
    std::unique_ptr<Gtk::ScrolledWindow> scroller_;
    guint sidewaysTick_ = 0;
    Lifetime<ChatGPTCodeSnippet> lifetime_{this};
};

}  // namespace mirl
