/*
 * Stands in for the presenter of page sheets, keeping the callback of the latest dialog until the
 * test calls answer(). A newer dialog replaces that callback, while the list of shown dialogs
 * keeps both.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tabs/PageSheetPresenter.h"

namespace mirl::test {

// Dialog sheets the test answers by hand, the newest first; other sheets never show.
class FakeDialogSheets final : public PageSheetPresenter {
public:
    SheetQueue& sheetQueue(const Uuid&) override { return queue; }
    std::unique_ptr<PresentedSheet> showDialog(const Uuid&, const SiteJavaScriptDialog& dialog,
                                               Answered answered) override {
        shown.push_back(dialog);
        pending = std::move(answered);
        return std::make_unique<Nothing>();
    }
    std::unique_ptr<PresentedSheet> showSignIn(const Uuid&, const std::string&, Answered) override { return nullptr; }
    std::unique_ptr<PresentedSheet> showPermission(const Uuid&, const PermissionQuestion&, Answered) override {
        return nullptr;
    }
    std::unique_ptr<PresentedSheet> showOpenPanel(const Uuid&, const OpenPanelOptions&, Answered) override {
        return nullptr;
    }
    bool showing() const { return static_cast<bool>(pending); }
    void answer(int response, std::optional<std::string> text = std::nullopt) {
        SheetAnswer answer(response);
        answer.text = std::move(text);
        // Clears the callback before running it, so that a dialog opened from within the answer is
        // kept as the new pending one. A dialog must be showing, since calling an empty function
        // throws.
        std::exchange(pending, nullptr)(answer);
    }

    SheetQueue queue;
    std::vector<SiteJavaScriptDialog> shown;
    Answered pending;

private:
    struct Nothing final : PresentedSheet {
        // Ending the sheet leaves the pending callback alone, so showing() stays true until
        // answer().
        void end(int) override {}
    };
};

}  // namespace mirl::test
