#include "platform/ipp/IppSignal.h"

#include <fftw3.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace Norvane::Platform::Ipp {

struct IppsFFTSpec_R_32f {
  static constexpr uint32_t kLive = 0x52464654;  // an FFT description with plans
  static constexpr uint32_t kReleased = 0x44454144;

  uint32_t mMagic = 0;
  int mLength = 0;
  int mAlignment = 0;
  float mForwardScale = 1.f;
  float mInverseScale = 1.f;
  fftwf_plan mForward = nullptr;
  fftwf_plan mInverse = nullptr;
};

namespace {

// FFTW keeps its planner state in process-wide memory of its own. When the DSP library is the
// only user and a host unloads it, FFTW would be unloaded with it and that memory lost; pinning
// the already loaded FFTW keeps the state for the next load instead. Loads nothing.
void PinFftwLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&fftwf_plan_dft_r2c_1d), &info) && info.dli_fname && info.dli_fname[0] == '/')
      dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  });
}

// FFTW's planner (plan creation and destruction) is not thread-safe; executing plans is.
std::mutex& PlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<uint64_t> gPlanCount{0};

constexpr size_t kScratchAlignment = 64;

bool ValidFlag(int flag) {
  return flag == IPP_FFT_DIV_FWD_BY_N || flag == IPP_FFT_DIV_INV_BY_N || flag == IPP_FFT_DIV_BY_SQRTN ||
         flag == IPP_FFT_NODIV_BY_ANY;
}

// Floats that a transform of `length` points reads and writes.
size_t CcsFloats(int length) { return static_cast<size_t>(length / 2 + 1) * 2; }

void Scale(float* data, size_t count, float factor) {
  if (factor == 1.f)
    return;
  for (size_t i = 0; i < count; ++i)
    data[i] *= factor;
}

const IppsFFTSpec_R_32f* LiveSpec(const IppsFFTSpec_R_32f* fftSpec) {
  return fftSpec != nullptr && fftSpec->mMagic == IppsFFTSpec_R_32f::kLive ? fftSpec : nullptr;
}

} // namespace

Ipp32f* ippsMalloc_32f(int length) {
  if (length < 1)
    return nullptr;
  return fftwf_alloc_real(static_cast<size_t>(length));
}

Ipp8u* ippsMalloc_8u(int length) {
  if (length < 1)
    return nullptr;
  return static_cast<Ipp8u*>(fftwf_malloc(static_cast<size_t>(length)));
}

void ippsFree(void* pointer) {
  if (pointer != nullptr)
    fftwf_free(pointer);
}

IppStatus ippsZero_32f(Ipp32f* destination, int length) {
  if (destination == nullptr)
    return ippStsNullPtrErr;
  if (length < 1)
    return ippStsSizeErr;
  std::memset(destination, 0, static_cast<size_t>(length) * sizeof(Ipp32f));
  return ippStsNoErr;
}

IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm /*hint*/, int* specSize, int* specBufferSize,
                               int* bufferSize) {
  if (specSize == nullptr || specBufferSize == nullptr || bufferSize == nullptr)
    return ippStsNullPtrErr;
  if (order < 0 || order > kMaxFftOrder)
    return ippStsFftOrderErr;
  if (!ValidFlag(flag))
    return ippStsFftFlagErr;
  *specSize = static_cast<int>(sizeof(IppsFFTSpec_R_32f) + alignof(IppsFFTSpec_R_32f));
  // The planner sees an array aligned as the transforms' data will be.
  *specBufferSize = static_cast<int>(CcsFloats(1 << order) * sizeof(float) + kScratchAlignment);
  *bufferSize = 0;
  return ippStsNoErr;
}

IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** fftSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* memSpec,
                            Ipp8u* memInit) {
  if (fftSpec == nullptr || memSpec == nullptr || memInit == nullptr)
    return ippStsNullPtrErr;
  int specSize = 0;
  int initSize = 0;
  int bufferSize = 0;
  if (const IppStatus status = ippsFFTGetSize_R_32f(order, flag, hint, &specSize, &initSize, &bufferSize);
      status != ippStsNoErr)
    return status;

  void* specPlace = memSpec;
  size_t specSpace = static_cast<size_t>(specSize);
  specPlace = std::align(alignof(IppsFFTSpec_R_32f), sizeof(IppsFFTSpec_R_32f), specPlace, specSpace);
  void* scratchPlace = memInit;
  size_t scratchSpace = static_cast<size_t>(initSize);
  const int length = 1 << order;
  const size_t scratchBytes = CcsFloats(length) * sizeof(float);
  scratchPlace = std::align(kScratchAlignment, scratchBytes, scratchPlace, scratchSpace);
  if (specPlace == nullptr || scratchPlace == nullptr)
    return ippStsSizeErr;

  float* scratch = static_cast<float*>(scratchPlace);
  auto* complexScratch = reinterpret_cast<fftwf_complex*>(scratch);
  fftwf_plan forward = nullptr;
  fftwf_plan inverse = nullptr;
  {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    PinFftwLibrary();
    forward = fftwf_plan_dft_r2c_1d(length, scratch, complexScratch, FFTW_ESTIMATE);
    inverse = fftwf_plan_dft_c2r_1d(length, complexScratch, scratch, FFTW_ESTIMATE);
    if (forward == nullptr || inverse == nullptr) {
      if (forward != nullptr)
        fftwf_destroy_plan(forward);
      if (inverse != nullptr)
        fftwf_destroy_plan(inverse);
      return ippStsMemAllocErr;
    }
  }
  gPlanCount.fetch_add(2, std::memory_order_relaxed);

  auto* made = new (specPlace) IppsFFTSpec_R_32f;
  made->mLength = length;
  made->mAlignment = fftwf_alignment_of(scratch);
  const float n = static_cast<float>(length);
  made->mForwardScale = flag == IPP_FFT_DIV_FWD_BY_N ? 1.f / n : flag == IPP_FFT_DIV_BY_SQRTN ? 1.f / std::sqrt(n) : 1.f;
  made->mInverseScale = flag == IPP_FFT_DIV_INV_BY_N ? 1.f / n : flag == IPP_FFT_DIV_BY_SQRTN ? 1.f / std::sqrt(n) : 1.f;
  made->mForward = forward;
  made->mInverse = inverse;
  made->mMagic = IppsFFTSpec_R_32f::kLive;
  *fftSpec = made;
  return ippStsNoErr;
}

void ippsFFTRelease_R_32f(IppsFFTSpec_R_32f* fftSpec) {
  if (fftSpec == nullptr || fftSpec->mMagic != IppsFFTSpec_R_32f::kLive)
    return;
  {
    std::lock_guard<std::mutex> lock(PlannerMutex());
    fftwf_destroy_plan(fftSpec->mForward);
    fftwf_destroy_plan(fftSpec->mInverse);
  }
  fftSpec->mForward = nullptr;
  fftSpec->mInverse = nullptr;
  fftSpec->mMagic = IppsFFTSpec_R_32f::kReleased;
}

IppStatus ippsFFTFwd_RToCCS_32f_I(Ipp32f* sourceDestination, const IppsFFTSpec_R_32f* fftSpec, Ipp8u* /*buffer*/) {
  if (sourceDestination == nullptr || fftSpec == nullptr)
    return ippStsNullPtrErr;
  const IppsFFTSpec_R_32f* live = LiveSpec(fftSpec);
  if (live == nullptr)
    return ippStsContextMatchErr;
  if (fftwf_alignment_of(sourceDestination) != live->mAlignment)
    return ippStsMisalignedBuf;
  fftwf_execute_dft_r2c(live->mForward, sourceDestination, reinterpret_cast<fftwf_complex*>(sourceDestination));
  Scale(sourceDestination, CcsFloats(live->mLength), live->mForwardScale);
  return ippStsNoErr;
}

IppStatus ippsFFTInv_CCSToR_32f_I(Ipp32f* sourceDestination, const IppsFFTSpec_R_32f* fftSpec, Ipp8u* /*buffer*/) {
  if (sourceDestination == nullptr || fftSpec == nullptr)
    return ippStsNullPtrErr;
  const IppsFFTSpec_R_32f* live = LiveSpec(fftSpec);
  if (live == nullptr)
    return ippStsContextMatchErr;
  if (fftwf_alignment_of(sourceDestination) != live->mAlignment)
    return ippStsMisalignedBuf;
  fftwf_execute_dft_c2r(live->mInverse, reinterpret_cast<fftwf_complex*>(sourceDestination), sourceDestination);
  Scale(sourceDestination, static_cast<size_t>(live->mLength), live->mInverseScale);
  return ippStsNoErr;
}

uint64_t FftPlanCount() { return gPlanCount.load(std::memory_order_relaxed); }

} // namespace Norvane::Platform::Ipp
