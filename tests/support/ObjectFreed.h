#pragma once

#include <glib-object.h>

#include <memory>

namespace mirl::test {

// A flag set when `object` is freed. It rides on the object's own data, which goes at
// finalization, so nothing is left pointing into a test that ended early.
inline std::shared_ptr<bool> watchFreed(gpointer object) {
    auto freed = std::make_shared<bool>(false);
    g_object_set_data_full(G_OBJECT(object), "mirl-test-freed", new std::shared_ptr<bool>(freed),
                           +[](gpointer data) {
                               auto* flag = static_cast<std::shared_ptr<bool>*>(data);
                               **flag = true;
                               delete flag;
                           });
    return freed;
}

}  // namespace mirl::test
