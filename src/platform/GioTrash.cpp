/*
 * Moves an item to the Trash before returning, and turns a failure into a std::runtime_error that
 * carries GIO's message where there is one.
 */
#include "platform/GioTrash.h"

#include <gio/gio.h>

#include <stdexcept>

#include "platform/GLibHandle.h"

namespace mirl {

void GioTrash::trash(const std::filesystem::path& item) {
    auto file = GObjectRef<GFile>::adopt(g_file_new_for_path(item.c_str()));
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw)) return;
    GErrorHandle error(raw);
    throw std::runtime_error(error ? error->message : "The item couldn’t be moved to the Trash.");
}

}  // namespace mirl
