#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>
#include <string>

#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"

namespace mirl {

class TarnveldIcon;

// One fenced code block of an answer: a card with the language, a copy button and the code in
// a monospaced font that scrolls sideways instead of wrapping.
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

private:
    void syncCopied();

    MainQueue& queue_;
    std::string code_;
    bool copied_ = false;
    int copyRevision_ = 0;
    std::optional<MainQueue::TaskID> reset_;
    Gtk::Label language_;
    Gtk::Button copy_;
    Gtk::Label copyTitle_;
    TarnveldIcon* copyIcon_ = nullptr;
    Gtk::ScrolledWindow scroller_;
    Gtk::Label code_label_;
    Lifetime<ChatGPTCodeSnippet> lifetime_{this};
};

}  // namespace mirl
