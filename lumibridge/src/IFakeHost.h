#pragma once

#include <cstdint>
#include <string>

class AAX_IViewContainer;

namespace Norvane::Lumibridge {

class Lumibridge_Parameters;
struct Lumibridge_AlgContext;

// The shell's emulated host over one loaded plug-in. The slot order is fixed.
class IFakeHost {
public:
  explicit IFakeHost(Lumibridge_Parameters* owner) : mOwner(owner) {}
  virtual ~IFakeHost() = default;
  IFakeHost(const IFakeHost&) = delete;
  IFakeHost& operator=(const IFakeHost&) = delete;

  virtual void Init() = 0;
  virtual void Setup() = 0;
  virtual void Quit() = 0;
  virtual std::string GetVendor() = 0;
  virtual std::string GetVersion() = 0;
  virtual int32_t GetUniqueID() = 0;
  virtual int32_t GetParameterCount() = 0;
  virtual bool GetParameterInfo(int32_t index, std::string& name, float& value, bool& automatable) = 0;
  virtual void Process(Lumibridge_AlgContext* context) = 0;
  virtual void SetOfflineMode(bool) {}
  virtual void AddParameterChange(int32_t index, double value) = 0;
  virtual void SetParameterDirect(int32_t index, double value) = 0;
  virtual void CloseGUI() = 0;
  virtual void CreateGUI(AAX_IViewContainer* container) = 0;
  virtual void GetViewSize(float& width, float& height) = 0;
  virtual int32_t Idle() { return 0; }
  virtual void GetState(int32_t& size, uint8_t* block) = 0;
  virtual void SetState(int32_t size, const uint8_t* block) = 0;
  virtual int32_t GetChannelLayout() { return 1; }
  virtual int32_t GetBypassParameterIndex() { return -1; }
  virtual std::string GetBypassParameterID() { return mBypassID; }

protected:
  Lumibridge_Parameters* mOwner;
  std::string mBypassID;
};

} // namespace Norvane::Lumibridge
