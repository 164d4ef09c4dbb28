#include "tests/tools/SignalMeasures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Norvane::Test {

namespace {

constexpr double kFrameSeconds = 0.010;
constexpr double kFloorDb = -80.0;

// Constant-peak band-pass, applied twice for steeper skirts.
std::vector<double> BandPass(const std::vector<float>& x, double centre, double sampleRate) {
  const double bandwidthOctaves = 0.5;
  const double w0 = 2.0 * std::numbers::pi * centre / sampleRate;
  const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2.0 * bandwidthOctaves * w0 / std::sin(w0));
  const double a0 = 1.0 + alpha;
  const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
  std::vector<double> y(x.begin(), x.end());
  for (int pass = 0; pass < 2; ++pass) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (double& s : y) {
      const double in = s;
      const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = in;
      y2 = y1;
      y1 = out;
      s = out;
    }
  }
  return y;
}

template <class T>
std::vector<double> EnvelopeDb(const std::vector<T>& x, double sampleRate) {
  const size_t frame = static_cast<size_t>(std::lround(kFrameSeconds * sampleRate));
  std::vector<double> env;
  for (size_t start = 0; start + frame <= x.size(); start += frame) {
    double sum = 0;
    for (size_t i = start; i < start + frame; ++i)
      sum += static_cast<double>(x[i]) * x[i];
    const double rms = std::sqrt(sum / frame);
    env.push_back(std::max(kFloorDb, 20.0 * std::log10(rms + 1e-30)));
  }
  return env;
}

double StdDev(const std::vector<double>& v, size_t begin, size_t end) {
  double mean = 0;
  for (size_t i = begin; i < end; ++i)
    mean += v[i];
  mean /= static_cast<double>(end - begin);
  double var = 0;
  for (size_t i = begin; i < end; ++i)
    var += (v[i] - mean) * (v[i] - mean);
  return std::sqrt(var / static_cast<double>(end - begin));
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b, size_t lag, size_t count) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < count; ++i) {
    ma += a[i];
    mb += b[i + lag];
  }
  ma /= count;
  mb /= count;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < count; ++i) {
    sab += (a[i] - ma) * (b[i + lag] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i + lag] - mb) * (b[i + lag] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

} // namespace

BandCorrelation EnvelopeCorrelation(const std::vector<float>& modulator, const std::vector<float>& output,
                                    double sampleRate) {
  BandCorrelation result;
  constexpr size_t kMaxLag = 3; // 30 ms in 10 ms frames
  constexpr double kHardlyVariesDb = 1.0;
  for (int band = 0; band < 8; ++band) {
    const double centre = 250.0 * std::pow(2.0, band * 0.5);
    const auto em = EnvelopeDb(BandPass(modulator, centre, sampleRate), sampleRate);
    const auto eo = EnvelopeDb(BandPass(output, centre, sampleRate), sampleRate);
    const size_t n = std::min(em.size(), eo.size());
    double best = 0.0;
    if (n > kMaxLag + 10) {
      const size_t count = n - kMaxLag;
      if (StdDev(em, 0, count) >= kHardlyVariesDb && StdDev(eo, 0, n) >= kHardlyVariesDb) {
        best = -1.0;
        for (size_t lag = 0; lag <= kMaxLag; ++lag)
          best = std::max(best, Correlation(em, eo, lag, count));
      }
    }
    result.mPerBand.push_back(best);
    result.mMean += best / 8.0;
  }
  return result;
}

std::vector<bool> SpokenFrames(const std::vector<float>& modulator, double sampleRate) {
  const auto env = EnvelopeDb(modulator, sampleRate);
  const double loudest = env.empty() ? kFloorDb : *std::max_element(env.begin(), env.end());
  std::vector<bool> spoken;
  for (double e : env)
    spoken.push_back(e > loudest - 30.0);
  return spoken;
}

double RmsOverFrames(const std::vector<float>& signal, const std::vector<bool>& frames, double sampleRate) {
  const size_t frame = static_cast<size_t>(std::lround(kFrameSeconds * sampleRate));
  double sum = 0;
  size_t count = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (!frames[f])
      continue;
    for (size_t i = f * frame; i < (f + 1) * frame && i < signal.size(); ++i, ++count)
      sum += static_cast<double>(signal[i]) * signal[i];
  }
  return count ? 10.0 * std::log10(sum / count + 1e-30) : kFloorDb;
}

std::vector<double> FramePitches(const std::vector<float>& signal, double sampleRate) {
  const size_t hop = static_cast<size_t>(std::lround(kFrameSeconds * sampleRate));
  const size_t window = 4 * hop;
  const size_t minLag = static_cast<size_t>(sampleRate / 1000.0);
  const size_t maxLag = static_cast<size_t>(sampleRate / 60.0);
  std::vector<double> pitches;
  std::vector<double> d(maxLag + 2);
  for (size_t start = 0; start + window + maxLag < signal.size(); start += hop) {
    // Cumulative-mean-normalised difference; the first dip under the threshold is the period.
    double running = 0;
    d[0] = 1;
    for (size_t lag = 1; lag <= maxLag + 1; ++lag) {
      double sum = 0;
      for (size_t i = start; i < start + window; ++i) {
        const double diff = static_cast<double>(signal[i]) - signal[i + lag];
        sum += diff * diff;
      }
      running += sum;
      d[lag] = running > 0 ? sum * lag / running : 1;
    }
    double pitch = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
      if (d[lag] < 0.15 && d[lag] <= d[lag + 1]) {
        // Parabolic refinement of the dip.
        const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
        const double denom = a - 2 * b + c;
        const double shift = denom != 0 ? 0.5 * (a - c) / denom : 0;
        pitch = sampleRate / (static_cast<double>(lag) + shift);
        break;
      }
    }
    pitches.push_back(pitch);
  }
  return pitches;
}

double Median(std::vector<double> values) {
  if (values.empty())
    return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

} // namespace Norvane::Test
