#pragma once

#include "platform/aax/AAX.h"

#include <memory>
#include <string>

// Converts between a parameter's normalised value (0 to 1) and its real value.
template <typename T> class AAX_ITaperDelegate {
public:
  virtual ~AAX_ITaperDelegate() = default;
  virtual std::unique_ptr<AAX_ITaperDelegate> Clone() const = 0;
  virtual T NormalizedToReal(double normalized) const = 0;
  virtual double RealToNormalized(T real) const = 0;
};

// Writes a parameter's real value as the host shows it.
template <typename T> class AAX_IDisplayDelegate {
public:
  virtual ~AAX_IDisplayDelegate() = default;
  virtual std::unique_ptr<AAX_IDisplayDelegate> Clone() const = 0;
  virtual bool ValueToString(T value, std::string* text) const = 0;
};

// One parameter as the parameter manager holds it, whatever its value type.
class AAX_IParameter {
public:
  virtual ~AAX_IParameter() = default;
  virtual AAX_CParamID Identifier() const = 0;
  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual bool Automatable() const = 0;
  virtual void SetNumberOfSteps(uint32_t steps) = 0;
  virtual uint32_t GetNumberOfSteps() const = 0;
  virtual void SetType(AAX_EParameterType type) = 0;
  virtual AAX_EParameterType GetType() const = 0;
  virtual double GetNormalizedValue() const = 0;
  // Takes a value that the host confirmed; no request goes back to the host.
  virtual void UpdateNormalizedValue(double normalized) = 0;
  virtual bool GetValueString(int32_t maxChars, std::string* text) const = 0;
  // The single-value packet of a data-in port: the real value as a 32-bit integer.
  virtual int32_t GetValueAsInt32() const = 0;
};
