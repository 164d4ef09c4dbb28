#pragma once

#include "basictools/DenormalFlushScope.h"

namespace Norvane::WrapperLib {
using DenormalFlushScope = ::Norvane::DenormalFlushScope;
} // namespace Norvane::WrapperLib
