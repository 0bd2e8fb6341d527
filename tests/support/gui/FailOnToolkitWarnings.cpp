#include "support/ToolkitWarnings.h"

namespace {

// Every test of this program fails on a toolkit warning.
const bool toolkitWarningsFailTests = mirl::test::FailOnToolkitWarnings::install();

}  // namespace
