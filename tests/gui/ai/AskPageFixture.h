#pragma once

#include "core/model/BrowserPage.h"
#include "gui/ai/ChatGPTSearchView.h"
#include "gui/page/PageArea.h"
#include "gui/page/ShellPageFixture.h"
#include "gui/windows/WindowRootView.h"

namespace mirl::test {

// A shell window whose tests open its ask page.
class AskPageTest : public ShellPageTest {
protected:
    AskPageTest() = default;
    explicit AskPageTest(BrowserApplication::Options options) : ShellPageTest(std::move(options)) {}
    // Shows the ask page in the window and waits until it is laid out.
    ChatGPTSearchView* openAsk() {
        state().openPage(BrowserPage::ask);
        window().present();
        ChatGPTSearchView* view = nullptr;
        EXPECT_TRUE(runMainLoopUntil([&] {
            view = dynamic_cast<ChatGPTSearchView*>(window().rootView().pageArea().libraryPage());
            return view && view->get_mapped() && view->get_width() > 0;
        }));
        return view;
    }
};

}  // namespace mirl::test
