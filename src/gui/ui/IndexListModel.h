#pragma once

#include <giomm/listmodel.h>
#include <glibmm/refptr.h>

#include <cstddef>
#include <functional>

#include "core/base/GLibHandle.h"

namespace mirl {

// A list model of `count()` rows with no data of their own: a list view's rows read what they
// show by their position from the model that owns the data, which announces its changes by
// range. Each row asked for is a fresh plain object, so a changed range is bound anew.
class IndexListModel {
public:
    explicit IndexListModel(std::function<std::size_t()> count);
    ~IndexListModel();
    IndexListModel(const IndexListModel&) = delete;
    IndexListModel& operator=(const IndexListModel&) = delete;

    Glib::RefPtr<Gio::ListModel> model() const;
    // The data changed at `position`: `removed` rows went, `added` came.
    void itemsChanged(std::size_t position, std::size_t removed, std::size_t added);

private:
    GObjectRef<GObject> object_;
};

}  // namespace mirl
