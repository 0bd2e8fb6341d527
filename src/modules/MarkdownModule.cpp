// cmark-gfm for the rich text of answers, loaded when the first answer is shown.
#include "core/ai/MarkdownLibrary.h"

namespace {
const mirl::MarkdownLibrary table{MIRL_MARKDOWN_FUNCTIONS(MIRL_MODULE_ADDRESS)};
}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
