/*
 * Turns one list of libarchive function names into the members of a struct. The list macro applies
 * the macro it is given to each name, so a further function is added in the list and not in the
 * struct. The two libarchive headers supply the declarations behind the names.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What the update installer calls of libarchive, from the module "archive" loaded when the
// first update is unpacked.
#define MIRL_ARCHIVE_FUNCTIONS(F)                                                                            \
    F(archive_entry_filetype)                                                                                \
    F(archive_entry_hardlink) F(archive_entry_pathname) F(archive_entry_perm) F(archive_entry_set_hardlink)  \
        F(archive_entry_set_pathname) F(archive_entry_set_perm) F(archive_entry_size)                        \
            F(archive_entry_symlink) F(archive_error_string) F(archive_read_data_block) F(archive_read_free) \
                F(archive_read_new) F(archive_read_next_header) F(archive_read_open_filename)                \
                    F(archive_read_support_filter_all) F(archive_read_support_format_tar)                    \
                        F(archive_write_close) F(archive_write_data_block) F(archive_write_disk_new)         \
                            F(archive_write_disk_set_options) F(archive_write_finish_entry)                  \
                                F(archive_write_free) F(archive_write_header)

// Each listed name goes through MIRL_MODULE_MEMBER once, so a libarchive function that is absent
// from the list gets no member here.
struct ArchiveLibrary {
    MIRL_ARCHIVE_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
