#pragma once

#include <cstddef>
#include <cstdint>

namespace Norvane::Test {

// Heap allocations (global operator new, all forms) made so far by the calling thread.
int64_t ThreadAllocationCount();
// The size of the largest allocation the calling thread made since the mark was last reset.
std::size_t ThreadLargestAllocation();
// Sets that mark, giving the previous one.
std::size_t ResetThreadLargestAllocation(std::size_t value);

// Counts the allocations the calling thread makes while the scope lives, and the size of the
// largest. A nested scope measures from its own start; the enclosing one sees the inner
// allocations again once the inner scope has ended.
class AllocationScope {
public:
  AllocationScope() : mStart(ThreadAllocationCount()), mOuterLargest(ResetThreadLargestAllocation(0)) {}
  ~AllocationScope() {
    const std::size_t largest = ThreadLargestAllocation();
    ResetThreadLargestAllocation(largest > mOuterLargest ? largest : mOuterLargest);
  }
  int64_t Count() const { return ThreadAllocationCount() - mStart; }
  std::size_t LargestSize() const { return ThreadLargestAllocation(); }

private:
  int64_t mStart;
  std::size_t mOuterLargest;
};

} // namespace Norvane::Test
