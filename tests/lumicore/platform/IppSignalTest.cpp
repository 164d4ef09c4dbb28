#include "platform/ipp/IppSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace Norvane::Platform::Ipp {
namespace {

// A fftSpec with its memory; released and freed at the end of the scope.
class Fft {
public:
  explicit Fft(int order, int flag = IPP_FFT_DIV_INV_BY_N) {
    int specSize = 0, initSize = 0, workSize = 0;
    mStatus = ippsFFTGetSize_R_32f(order, flag, ippAlgHintFast, &specSize, &initSize, &workSize);
    if (mStatus != ippStsNoErr)
      return;
    mSpecMemory = ippsMalloc_8u(specSize);
    Ipp8u* init = ippsMalloc_8u(initSize);
    mStatus = ippsFFTInit_R_32f(&mSpec, order, flag, ippAlgHintFast, mSpecMemory, init);
    ippsFree(init);
    mWork = workSize > 0 ? ippsMalloc_8u(workSize) : nullptr;
  }
  ~Fft() {
    ippsFFTRelease_R_32f(mSpec);
    ippsFree(mSpecMemory);
    ippsFree(mWork);
  }
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  IppStatus mStatus = ippStsNoErr;
  IppsFFTSpec_R_32f* mSpec = nullptr;
  Ipp8u* mSpecMemory = nullptr;
  Ipp8u* mWork = nullptr;
};

struct FloatsDeleter {
  void operator()(float* p) const { ippsFree(p); }
};
using Floats = std::unique_ptr<float[], FloatsDeleter>;

Floats Allocate(int count) {
  Floats data(ippsMalloc_32f(count));
  ippsZero_32f(data.get(), count);
  return data;
}

std::vector<float> TestSignal(int n) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.7 * i) + 0.3 * std::cos(2.1 * i * i) + 0.1);
  return x;
}

TEST(IppSignalTest, ForwardGivesTheCcsLayoutOfTheDft) {
  constexpr int kOrder = 5;
  constexpr int kN = 1 << kOrder;
  Fft fft(kOrder);
  ASSERT_EQ(fft.mStatus, ippStsNoErr);
  const std::vector<float> x = TestSignal(kN);
  Floats data = Allocate(kN + 2);
  std::copy(x.begin(), x.end(), data.get());
  ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(data.get(), fft.mSpec, fft.mWork), ippStsNoErr);
  for (int k = 0; k <= kN / 2; ++k) {
    std::complex<double> expected = 0.0;
    for (int i = 0; i < kN; ++i)
      expected += static_cast<double>(x[static_cast<size_t>(i)]) *
                  std::polar(1.0, -2.0 * std::numbers::pi * k * i / kN);
    EXPECT_NEAR(data[2 * k], expected.real(), 1e-4) << k;
    EXPECT_NEAR(data[2 * k + 1], expected.imag(), 1e-4) << k;
  }
}

TEST(IppSignalTest, ScalingFlagsShareTheFactorNBetweenTheDirections) {
  struct Case {
    int mFlag;
    double mForward; // factor on the DFT
    double mRoundTrip;
  };
  constexpr int kOrder = 6;
  constexpr int kN = 1 << kOrder;
  const double n = kN;
  for (const Case& c : {Case{IPP_FFT_DIV_INV_BY_N, 1.0, 1.0}, Case{IPP_FFT_DIV_FWD_BY_N, 1.0 / n, 1.0},
                        Case{IPP_FFT_DIV_BY_SQRTN, 1.0 / std::sqrt(n), 1.0}, Case{IPP_FFT_NODIV_BY_ANY, 1.0, n}}) {
    SCOPED_TRACE(c.mFlag);
    Fft fft(kOrder, c.mFlag);
    ASSERT_EQ(fft.mStatus, ippStsNoErr);
    const std::vector<float> x = TestSignal(kN);
    double dc = 0.0;
    for (float v : x)
      dc += v;
    Floats data = Allocate(kN + 2);
    std::copy(x.begin(), x.end(), data.get());
    ASSERT_EQ(ippsFFTFwd_RToCCS_32f_I(data.get(), fft.mSpec, fft.mWork), ippStsNoErr);
    EXPECT_NEAR(data[0], dc * c.mForward, 1e-3 * std::fabs(dc));
    ASSERT_EQ(ippsFFTInv_CCSToR_32f_I(data.get(), fft.mSpec, fft.mWork), ippStsNoErr);
    for (int i = 0; i < kN; ++i)
      ASSERT_NEAR(data[i], x[static_cast<size_t>(i)] * c.mRoundTrip, 1e-4 * c.mRoundTrip) << i;
  }
}

TEST(IppSignalTest, BadArgumentsAreRefusedWithTheirStatus) {
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(ippsFFTGetSize_R_32f(-1, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &a, &b, &c), ippStsFftOrderErr);
  EXPECT_EQ(ippsFFTGetSize_R_32f(kMaxFftOrder + 1, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, &a, &b, &c),
            ippStsFftOrderErr);
  EXPECT_EQ(ippsFFTGetSize_R_32f(4, 3, ippAlgHintFast, &a, &b, &c), ippStsFftFlagErr);
  EXPECT_EQ(ippsFFTGetSize_R_32f(4, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, nullptr, &b, &c), ippStsNullPtrErr);
  EXPECT_EQ(ippsFFTInit_R_32f(nullptr, 4, IPP_FFT_DIV_INV_BY_N, ippAlgHintFast, nullptr, nullptr), ippStsNullPtrErr);
  EXPECT_EQ(ippsMalloc_32f(0), nullptr);
  EXPECT_EQ(ippsZero_32f(nullptr, 4), ippStsNullPtrErr);

  Fft fft(4);
  ASSERT_EQ(fft.mStatus, ippStsNoErr);
  Floats data = Allocate(32);
  EXPECT_EQ(ippsFFTFwd_RToCCS_32f_I(nullptr, fft.mSpec, nullptr), ippStsNullPtrErr);
  // Data aligned otherwise than the planner saw it.
  EXPECT_EQ(ippsFFTFwd_RToCCS_32f_I(data.get() + 1, fft.mSpec, nullptr), ippStsMisalignedBuf);
  ippsFFTRelease_R_32f(fft.mSpec);
  EXPECT_EQ(ippsFFTFwd_RToCCS_32f_I(data.get(), fft.mSpec, nullptr), ippStsContextMatchErr);
  EXPECT_EQ(ippsFFTInv_CCSToR_32f_I(data.get(), fft.mSpec, nullptr), ippStsContextMatchErr);
  ippsFFTRelease_R_32f(fft.mSpec); // a second release does nothing
}

TEST(IppSignalTest, EachSpecMakesTwoPlansAndTransformsMakeNone) {
  const uint64_t before = FftPlanCount();
  Fft fft(10);
  ASSERT_EQ(fft.mStatus, ippStsNoErr);
  EXPECT_EQ(FftPlanCount(), before + 2);
  Floats data = Allocate(1026);
  for (int i = 0; i < 100; ++i) {
    ippsFFTFwd_RToCCS_32f_I(data.get(), fft.mSpec, fft.mWork);
    ippsFFTInv_CCSToR_32f_I(data.get(), fft.mSpec, fft.mWork);
  }
  EXPECT_EQ(FftPlanCount(), before + 2);
}

// Engines prepare on different threads: specs made and released concurrently all work.
TEST(IppSignalTest, SpecsCanBeMadeOnSeveralThreadsAtOnce) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < 25; ++round) {
        const int order = 1 + (t * 7 + round) % 12;
        const int n = 1 << order;
        Fft fft(order);
        if (fft.mStatus != ippStsNoErr) {
          ++failures;
          continue;
        }
        const std::vector<float> x = TestSignal(n);
        Floats data = Allocate(n + 2);
        std::copy(x.begin(), x.end(), data.get());
        ippsFFTFwd_RToCCS_32f_I(data.get(), fft.mSpec, fft.mWork);
        ippsFFTInv_CCSToR_32f_I(data.get(), fft.mSpec, fft.mWork);
        for (int i = 0; i < n; ++i)
          if (std::fabs(data[i] - x[static_cast<size_t>(i)]) > 1e-4f)
            ++failures;
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace Norvane::Platform::Ipp
