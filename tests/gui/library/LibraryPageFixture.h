#pragma once

#include "core/model/BrowserPage.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/WindowRootView.h"

namespace mirl::test {

// A shell window whose tests open its library pages.
class LibraryPageTest : public ShellPageTest {
protected:
    template <class View>
    View* libraryPage() {
        return dynamic_cast<View*>(window().rootView().pageArea().libraryPage());
    }
    // Shows `page` in the window; the view once it is laid out and the window active, so that
    // pointer clicks and keys reach it.
    template <class View>
    View* openLibraryPage(BrowserPage page) {
        state().openPage(page);
        window().present();
        View* view = nullptr;
        EXPECT_TRUE(runMainLoopUntil([&] {
            return (view = libraryPage<View>()) && view->get_mapped() && view->get_width() > 0 &&
                   window().is_active();
        }));
        return view;
    }
};

}  // namespace mirl::test
