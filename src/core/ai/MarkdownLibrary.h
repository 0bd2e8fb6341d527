#pragma once

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "core/base/FeatureModule.h"

namespace mirl {

// What the rich text of answers calls of cmark-gfm, from the module "markdown" loaded when
// the first answer is shown.
#define MIRL_MARKDOWN_FUNCTIONS(F)                                                                           \
    F(cmark_find_syntax_extension)                                                                           \
    F(cmark_gfm_core_extensions_ensure_registered) F(cmark_node_first_child) F(cmark_node_free)              \
        F(cmark_node_get_literal) F(cmark_node_get_type) F(cmark_node_get_type_string) F(cmark_node_get_url) \
            F(cmark_node_next) F(cmark_parser_attach_syntax_extension) F(cmark_parser_feed)                  \
                F(cmark_parser_finish) F(cmark_parser_free) F(cmark_parser_new)

struct MarkdownLibrary {
    MIRL_MARKDOWN_FUNCTIONS(MIRL_MODULE_MEMBER)
};

}  // namespace mirl
