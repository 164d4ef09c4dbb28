#pragma once

// The few signal-processing primitives of the vendor performance library that the engine uses,
// under that library's names, implemented over FFTW3 in single precision: aligned allocation,
// zeroing and the real FFT in the packed complex-conjugate-symmetric (CCS) layout.
//
// CCS layout of a real transform of N points: N/2 + 1 interleaved (re, im) pairs, N + 2 floats.
//
// Differences from the vendor library, all forced by FFTW:
// - An initialised fftSpec holds FFTW plans, which own memory: call ippsFFTRelease_R_32f before
//   freeing the fftSpec's memory.
// - Plans are made and destroyed under one process-wide lock (FFTW's planner is not
//   thread-safe); making a fftSpec therefore belongs outside the audio path. Running a transform
//   takes no lock and allocates nothing.
// - The data given to a transform must be aligned as ippsMalloc_32f aligns it; other data is
//   refused with ippStsMisalignedBuf.

#include <cstdint>

namespace Norvane::Platform::Ipp {

using Ipp8u = uint8_t;
using Ipp32f = float;

enum IppStatus : int32_t {
  ippStsNoErr = 0,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
  ippStsMemAllocErr = -9,
  ippStsContextMatchErr = -13,
  ippStsFftOrderErr = -15,
  ippStsFftFlagErr = -16,
  ippStsMisalignedBuf = -100,
};

// Scaling flags of the FFT (exactly one).
constexpr int IPP_FFT_DIV_FWD_BY_N = 1;
constexpr int IPP_FFT_DIV_INV_BY_N = 2;
constexpr int IPP_FFT_DIV_BY_SQRTN = 4;
constexpr int IPP_FFT_NODIV_BY_ANY = 8;

enum IppHintAlgorithm : int32_t { ippAlgHintNone = 0, ippAlgHintFast = 1, ippAlgHintAccurate = 2 };

// The largest order a real FFT accepts (2^27 points).
constexpr int kMaxFftOrder = 27;

struct IppsFFTSpec_R_32f;

// Aligned for the FFT; null for a length below 1 or when memory is short. Free with ippsFree.
Ipp32f* ippsMalloc_32f(int length);
Ipp8u* ippsMalloc_8u(int length);
void ippsFree(void* pointer);

IppStatus ippsZero_32f(Ipp32f* destination, int length);

// Sizes in bytes of the fftSpec memory, of the memory needed only while initialising, and of the
// work buffer of each transform (0: none is needed, a null buffer is accepted).
IppStatus ippsFFTGetSize_R_32f(int order, int flag, IppHintAlgorithm hint, int* specSize, int* specBufferSize,
                               int* bufferSize);
// Builds the fftSpec of a 2^order-point real FFT inside `memSpec` (specSize bytes); `memInit`
// (specBufferSize bytes) may be freed afterwards.
IppStatus ippsFFTInit_R_32f(IppsFFTSpec_R_32f** fftSpec, int order, int flag, IppHintAlgorithm hint, Ipp8u* memSpec,
                            Ipp8u* memInit);
// Destroys the plans of an initialised fftSpec (null is accepted); the fftSpec is unusable afterwards.
void ippsFFTRelease_R_32f(IppsFFTSpec_R_32f* fftSpec);

// In place: N real samples become the CCS spectrum (the buffer holds at least N + 2 floats).
IppStatus ippsFFTFwd_RToCCS_32f_I(Ipp32f* sourceDestination, const IppsFFTSpec_R_32f* fftSpec, Ipp8u* buffer);
// In place: a CCS spectrum becomes N real samples.
IppStatus ippsFFTInv_CCSToR_32f_I(Ipp32f* sourceDestination, const IppsFFTSpec_R_32f* fftSpec, Ipp8u* buffer);

// How many FFT plans this process has made so far (a diagnostic: the audio path makes none).
uint64_t FftPlanCount();

} // namespace Norvane::Platform::Ipp
