#pragma once

#include <optional>
#include <set>
#include <vector>

#include "core/base/Uuid.h"

namespace mirl {

// The selected visits of the history page and the visit a shift click extends from.
struct HistorySelection {
    std::set<Uuid> ids;
    std::optional<Uuid> anchor;

    // A click on the visit `clicked` among `ordered` (the listed visits in display order): a
    // plain click selects it alone, `toggling` (Ctrl) adds or removes it, `extending` (Shift)
    // selects from the anchor to it, added to the selection when also toggling. Only plain and
    // toggling clicks move the anchor; a click on a visit not listed changes nothing.
    void select(const Uuid& clicked, const std::vector<Uuid>& ordered, bool toggling, bool extending);
    // Keeps only listed visits; the anchor goes when its visit is no longer listed.
    void keepListed(const std::vector<Uuid>& ordered);
    void selectAll(const std::vector<Uuid>& ordered);
    void clear();
    bool empty() const { return ids.empty(); }

    bool operator==(const HistorySelection&) const = default;
};

// What a library list's delete key sees of a key press and of where the keyboard is.
struct DeleteKeyPress {
    // The list's delete action is possible now.
    bool enabled = false;
    bool keyDown = true;
    // BackSpace, Delete and the keypad's Delete.
    bool deleteKey = false;
    // Ctrl, Alt or Super held; Shift and Caps Lock do not count.
    bool commandModifier = false;
    // The press came to the list's own window, which is the active one.
    bool inListWindow = false;
    bool sheetShown = false;
    // The list is on screen: shown itself and by every ancestor, with some of it visible.
    bool listVisible = false;
    // The keyboard is in a text entry or an editable text view.
    bool editingText = false;
};

// Whether the press deletes the list's selection (and goes no further).
bool libraryDeleteKeyHandles(const DeleteKeyPress& press);

}  // namespace mirl
