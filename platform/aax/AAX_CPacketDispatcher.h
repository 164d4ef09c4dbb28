#pragma once

#include "platform/aax/AAX.h"

#include <string>
#include <vector>

class AAX_IController;
class AAX_CParameterManager;

// Sends the values of registered parameters to data-in ports of the context record. A packet
// is marked dirty when its parameter changes and posted at the next Dispatch.
class AAX_CPacketDispatcher {
public:
  void Initialize(AAX_IController* controller, const AAX_CParameterManager* parameters);
  // Single-value packet: the parameter's real value as a 32-bit integer. Starts dirty, so the
  // port receives the initial value with the first dispatch.
  AAX_Result RegisterPacket(AAX_CParamID identifier, AAX_CFieldIndex field);
  // Unregistered identifiers are not an error: most parameters have no port.
  AAX_Result SetDirty(AAX_CParamID identifier, bool dirty = true);
  AAX_Result Dispatch();

private:
  struct Packet {
    std::string identifier;
    AAX_CFieldIndex field;
    bool dirty;
  };
  AAX_IController* mController = nullptr;
  const AAX_CParameterManager* mParameters = nullptr;
  std::vector<Packet> mPackets;
};
