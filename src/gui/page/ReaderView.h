#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "core/base/Uuid.h"

namespace mirl {

class BrowserTab;
class ReaderPage;
struct ReaderDocument;

// The reading view of a tab's article, in place of the page: the article's own web page,
// following the window's colour scheme.
class ReaderView : public Gtk::Box {
public:
    ReaderView(BrowserTab& tab, const ReaderDocument& document, bool dark);
    ~ReaderView() override;

    const Uuid& documentID() const { return documentID_; }
    void setDark(bool dark);
    ReaderPage& page() { return *page_; }

private:
    Uuid documentID_;
    std::unique_ptr<ReaderPage> page_;
};

}  // namespace mirl
