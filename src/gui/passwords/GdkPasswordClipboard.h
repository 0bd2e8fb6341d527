#pragma once

#include <gdk/gdk.h>

#include <string>

#include "core/passwords/ConcealedCopy.h"
#include "platform/GLibHandle.h"

namespace mirl {

// The desktop's clipboard for a copied password: plain text, marked with the hint clipboard
// managers read to keep no history of it. It is cleared only while it still holds what was
// written here, so a later copy by anyone stays.
class GdkPasswordClipboard : public PasswordClipboard {
public:
    // The default display's clipboard.
    GdkPasswordClipboard();
    explicit GdkPasswordClipboard(GdkClipboard* clipboard);

    void writeConcealed(const std::string& text) override;
    bool holdsWrittenText() override;
    void clear() override;

    // The mime type of the hint and its value.
    static constexpr const char* secretHintType = "x-kde-passwordManagerHint";
    static constexpr const char* secretHint = "secret";

private:
    GObjectRef<GdkClipboard> clipboard_;
    GObjectRef<GdkContentProvider> written_;
};

}  // namespace mirl
