#pragma once

#include "platform/aax/AAX_IParameter.h"

#include <algorithm>
#include <memory>
#include <string>

// A parameter of value type T: its taper maps the normalised value to T, its display delegate
// writes T. The delegates are copied.
template <typename T> class AAX_CParameter : public AAX_IParameter {
public:
  AAX_CParameter(AAX_CParamID identifier, const std::string& name, T defaultValue, const AAX_ITaperDelegate<T>& taper,
                 const AAX_IDisplayDelegate<T>& display, bool automatable)
      : mIdentifier(identifier ? identifier : ""), mName(name), mAutomatable(automatable), mTaper(taper.Clone()),
        mDisplay(display.Clone()) {
    mNormalized = mTaper->RealToNormalized(defaultValue);
  }

  AAX_CParamID Identifier() const override { return mIdentifier.c_str(); }
  const std::string& Name() const override { return mName; }
  void SetName(const std::string& name) override { mName = name; }
  bool Automatable() const override { return mAutomatable; }
  void SetNumberOfSteps(uint32_t steps) override { mSteps = steps; }
  uint32_t GetNumberOfSteps() const override { return mSteps; }
  void SetType(AAX_EParameterType type) override { mType = type; }
  AAX_EParameterType GetType() const override { return mType; }
  double GetNormalizedValue() const override { return mNormalized; }
  void UpdateNormalizedValue(double normalized) override { mNormalized = std::clamp(normalized, 0.0, 1.0); }
  T GetValue() const { return mTaper->NormalizedToReal(mNormalized); }
  bool GetValueString(int32_t maxChars, std::string* text) const override {
    if (!text || !mDisplay->ValueToString(GetValue(), text))
      return false;
    if (maxChars >= 0 && text->size() > static_cast<std::size_t>(maxChars))
      text->resize(static_cast<std::size_t>(maxChars));
    return true;
  }
  int32_t GetValueAsInt32() const override { return static_cast<int32_t>(GetValue()); }

private:
  std::string mIdentifier;
  std::string mName;
  bool mAutomatable;
  uint32_t mSteps = 128;
  AAX_EParameterType mType = AAX_eParameterType_Continuous;
  double mNormalized = 0.0;
  std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
  std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
};
