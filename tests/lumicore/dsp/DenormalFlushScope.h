#pragma once

// Flush-to-zero and denormals-are-zero for a test's blocks, as the processor host sets them
// around every engine block.

#include "basictools/DenormalFlushScope.h"

namespace Norvane::Test {
using DenormalFlushScope = ::Norvane::DenormalFlushScope;
} // namespace Norvane::Test
