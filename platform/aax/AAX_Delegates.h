#pragma once

#include "platform/aax/AAX_IParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

// Two-state taper: the upper half of the normalised range is true.
template <typename T> class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override {
    return std::make_unique<AAX_CBinaryTaperDelegate>(*this);
  }
  T NormalizedToReal(double normalized) const override { return static_cast<T>(normalized >= 0.5); }
  double RealToNormalized(T real) const override { return real ? 1.0 : 0.0; }
};

// Linear taper between min and max; a precision above 0 rounds the real value to its multiples.
template <typename T, int32_t RealPrecision = 100> class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T> {
public:
  explicit AAX_CLinearTaperDelegate(T minValue = 0, T maxValue = 1) : mMin(minValue), mMax(maxValue) {}
  std::unique_ptr<AAX_ITaperDelegate<T>> Clone() const override {
    return std::make_unique<AAX_CLinearTaperDelegate>(*this);
  }
  T NormalizedToReal(double normalized) const override {
    double real = static_cast<double>(mMin) + std::clamp(normalized, 0.0, 1.0) * static_cast<double>(mMax - mMin);
    if (RealPrecision > 0)
      real = std::round(real * RealPrecision) / RealPrecision;
    return static_cast<T>(real);
  }
  double RealToNormalized(T real) const override {
    if (mMax == mMin)
      return 0.0;
    return std::clamp((static_cast<double>(real) - mMin) / static_cast<double>(mMax - mMin), 0.0, 1.0);
  }

private:
  T mMin;
  T mMax;
};

template <typename T> class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : mFalse(falseText), mTrue(trueText) {}
  std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override {
    return std::make_unique<AAX_CBinaryDisplayDelegate>(*this);
  }
  bool ValueToString(T value, std::string* text) const override {
    *text = value ? mTrue : mFalse;
    return true;
  }

private:
  std::string mFalse;
  std::string mTrue;
};

// A number with Precision decimals, followed by a blank when SpaceAfter is set.
template <typename T, int32_t Precision = 2, int32_t SpaceAfter = 0>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T> {
public:
  std::unique_ptr<AAX_IDisplayDelegate<T>> Clone() const override {
    return std::make_unique<AAX_CNumberDisplayDelegate>(*this);
  }
  bool ValueToString(T value, std::string* text) const override {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(Precision), static_cast<double>(value));
    *text = buffer;
    if (SpaceAfter != 0)
      *text += ' ';
    return true;
  }
};
