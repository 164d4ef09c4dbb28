#include "processor/BufferOverlap.h"

#include <algorithm>
#include <functional>

namespace Norvane::Processor {

bool OutputsStandApart(std::span<BufferUse> uses, uint32_t frames) {
  const std::less<const float*> before;
  const auto end = std::remove_if(uses.begin(), uses.end(), [](const BufferUse& use) { return use.begin == nullptr; });
  std::sort(uses.begin(), end, [&before](const BufferUse& a, const BufferUse& b) { return before(a.begin, b.begin); });
  // Sorted by start, each range meets only the ranges after it that start before it ends.
  for (auto a = uses.begin(); a != end; ++a)
    for (auto b = a + 1; b != end && before(b->begin, a->begin + frames); ++b)
      if ((a->output || b->output) && (a->channel != b->channel || a->begin != b->begin))
        return false;
  return true;
}

} // namespace Norvane::Processor
