#include "dsp/RealFftBank.h"

#include "basictools/CException.h"
#include "platform/ipp/IppSignal.h"

#include <new>
#include <string>

namespace Norvane::dsp {

namespace Ipp = Platform::Ipp;

namespace {

constexpr int kFlag = Ipp::IPP_FFT_DIV_INV_BY_N;
constexpr Ipp::IppHintAlgorithm kHint = Ipp::ippAlgHintFast;

int OrderOf(uint64_t size) {
  int order = 0;
  while ((uint64_t{1} << order) < size)
    ++order;
  return order;
}

bool IsPowerOfTwo(uint64_t size) { return size != 0 && (size & (size - 1)) == 0; }

} // namespace

void RealFftBank::BufferDeleter::operator()(float* data) const { Ipp::ippsFree(data); }

RealFftBank::Buffer RealFftBank::AllocateBuffer(uint64_t count) {
  if (count == 0 || count > 0x7fffffffu)
    NV_THROW("RealFftBank: buffer of " + std::to_string(count) + " floats refused");
  float* data = Ipp::ippsMalloc_32f(static_cast<int>(count));
  if (data == nullptr)
    throw std::bad_alloc();
  Ipp::ippsZero_32f(data, static_cast<int>(count));
  return Buffer(data);
}

RealFftBank::~RealFftBank() { Release(); }

void RealFftBank::Release() {
  for (Entry& entry : mEntries) {
    Ipp::ippsFFTRelease_R_32f(entry.mSpec);
    Ipp::ippsFree(entry.mSpecMemory);
  }
  mEntries.clear();
  Ipp::ippsFree(mWorkBuffer);
  mWorkBuffer = nullptr;
  mMaxSize = 0;
  mSize = 0;
  mCurrent = nullptr;
}

void RealFftBank::Prepare(uint64_t maxSize) {
  Release();
  if (!IsPowerOfTwo(maxSize) || maxSize < 2 || OrderOf(maxSize) > Ipp::kMaxFftOrder)
    NV_THROW("RealFftBank: unsupported FFT size " + std::to_string(maxSize));
  const int maxOrder = OrderOf(maxSize);
  mEntries.reserve(static_cast<size_t>(maxOrder));
  int largestWork = 0;
  for (int order = 1; order <= maxOrder; ++order) {
    int specSize = 0;
    int initSize = 0;
    int workSize = 0;
    Entry entry;
    Ipp::IppStatus status = Ipp::ippsFFTGetSize_R_32f(order, kFlag, kHint, &specSize, &initSize, &workSize);
    if (status == Ipp::ippStsNoErr) {
      entry.mSpecMemory = Ipp::ippsMalloc_8u(specSize);
      Ipp::Ipp8u* init = Ipp::ippsMalloc_8u(initSize);
      status = entry.mSpecMemory != nullptr && init != nullptr
                   ? Ipp::ippsFFTInit_R_32f(&entry.mSpec, order, kFlag, kHint, entry.mSpecMemory, init)
                   : Ipp::ippStsMemAllocErr;
      Ipp::ippsFree(init);
    }
    if (status != Ipp::ippStsNoErr) {
      Ipp::ippsFree(entry.mSpecMemory);
      Release();
      NV_THROW("RealFftBank: FFT of order " + std::to_string(order) + " failed with status " +
               std::to_string(static_cast<int>(status)));
    }
    mEntries.push_back(entry);
    largestWork = workSize > largestWork ? workSize : largestWork;
  }
  if (largestWork > 0) {
    mWorkBuffer = Ipp::ippsMalloc_8u(largestWork);
    if (mWorkBuffer == nullptr) {
      Release();
      throw std::bad_alloc();
    }
  }
  mMaxSize = maxSize;
}

bool RealFftBank::Select(uint64_t size) {
  if (!IsPowerOfTwo(size) || size < 2 || size > mMaxSize) {
    mSize = 0;
    mCurrent = nullptr;
    return false;
  }
  mCurrent = &mEntries[static_cast<size_t>(OrderOf(size) - 1)];
  mSize = size;
  return true;
}

bool RealFftBank::Forward(float* data) const {
  return mCurrent != nullptr && Ipp::ippsFFTFwd_RToCCS_32f_I(data, mCurrent->mSpec, mWorkBuffer) == Ipp::ippStsNoErr;
}

bool RealFftBank::Inverse(float* data) const {
  return mCurrent != nullptr && Ipp::ippsFFTInv_CCSToR_32f_I(data, mCurrent->mSpec, mWorkBuffer) == Ipp::ippStsNoErr;
}

} // namespace Norvane::dsp
