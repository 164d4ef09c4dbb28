#include "platform/aax/AAX_CPacketDispatcher.h"

#include "platform/aax/AAX_CParameterManager.h"
#include "platform/aax/AAX_IController.h"

void AAX_CPacketDispatcher::Initialize(AAX_IController* controller, const AAX_CParameterManager* parameters) {
  mController = controller;
  mParameters = parameters;
}

AAX_Result AAX_CPacketDispatcher::RegisterPacket(AAX_CParamID identifier, AAX_CFieldIndex field) {
  if (!identifier)
    return AAX_ERROR_NULL_OBJECT;
  mPackets.push_back(Packet{identifier, field, true});
  return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::SetDirty(AAX_CParamID identifier, bool dirty) {
  if (!identifier)
    return AAX_ERROR_NULL_OBJECT;
  for (auto& packet : mPackets)
    if (packet.identifier == identifier)
      packet.dirty = dirty;
  return AAX_SUCCESS;
}

AAX_Result AAX_CPacketDispatcher::Dispatch() {
  if (!mController || !mParameters)
    return AAX_SUCCESS;
  AAX_Result result = AAX_SUCCESS;
  for (auto& packet : mPackets) {
    if (!packet.dirty)
      continue;
    const AAX_IParameter* parameter = mParameters->GetParameterByID(packet.identifier.c_str());
    if (!parameter)
      continue;
    const int32_t value = parameter->GetValueAsInt32();
    AAX_Result posted = mController->PostPacket(packet.field, &value, sizeof value);
    if (posted == AAX_SUCCESS)
      packet.dirty = false;
    else if (result == AAX_SUCCESS)
      result = posted;
  }
  return result;
}
