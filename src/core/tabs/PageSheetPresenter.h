#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Uuid.h"
#include "core/tabs/PageDialogs.h"
#include "core/tabs/PermissionDecisions.h"

namespace mirl {

class WebPage;

// The panel in which the user picks where a page is saved.
struct SavePanelOptions {
    std::string title;
    std::string proposedName;
};

// How a sheet ended: its response code and what the user typed or chose.
struct SheetAnswer {
    SheetAnswer() = default;
    SheetAnswer(int response) : response(response) {}

    int response = sheetResponse::abort;
    // A prompt's field.
    std::optional<std::string> text;
    // The sign-in sheet's fields.
    std::string user;
    std::string password;
    // The upload panel's choice (local paths); none when nothing was chosen.
    std::optional<std::vector<std::string>> files;
};

// A sheet on screen; ending it answers with that response.
class PresentedSheet {
public:
    virtual ~PresentedSheet() = default;
    virtual void end(int response) = 0;
};

// Shows what a page asks of the user as modal sheets of the tab's window, one at a time. Each
// `show…` answers through `answered` exactly once, when the user or `PresentedSheet::end` ends
// it; none when the window isn't on screen (then `answered` never runs).
class PageSheetPresenter {
public:
    using Answered = std::function<void(const SheetAnswer&)>;
    virtual ~PageSheetPresenter() = default;

    virtual SheetQueue& sheetQueue(const Uuid& windowID) = 0;
    virtual std::unique_ptr<PresentedSheet> showDialog(const Uuid& windowID,
                                                       const SiteJavaScriptDialog& dialog,
                                                       Answered answered) = 0;
    virtual std::unique_ptr<PresentedSheet> showSignIn(const Uuid& windowID, const std::string& title,
                                                       Answered answered) = 0;
    virtual std::unique_ptr<PresentedSheet> showPermission(const Uuid& windowID,
                                                           const PermissionQuestion& question,
                                                           Answered answered) = 0;
    virtual std::unique_ptr<PresentedSheet> showOpenPanel(const Uuid& windowID,
                                                          const OpenPanelOptions& options,
                                                          Answered answered) = 0;
    // The chosen path comes as the answer's only file, with the first response.
    virtual std::unique_ptr<PresentedSheet> showSavePanel(const Uuid&, const SavePanelOptions&, Answered) {
        return nullptr;
    }
    // The print dialog for `page`; answers once printing ended or was cancelled.
    virtual std::unique_ptr<PresentedSheet> showPrint(const Uuid&, WebPage&, Answered) { return nullptr; }
};

}  // namespace mirl
