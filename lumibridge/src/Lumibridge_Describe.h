#pragma once

#include "platform/aax/AAX.h"

class AAX_ICollection;
class AAX_IEffectDescriptor;
class AAX_IComponentDescriptor;

namespace Norvane::Lumibridge {

// Describes the one effect of the module: its native component, creators and render callback.
AAX_Result GetEffectDescriptions(AAX_ICollection* collection);
// Fills the effect descriptor; AAX_ERROR_NULL_OBJECT when it gives no component descriptor.
AAX_Result Lumibridge_GetPlugInDescription(AAX_IEffectDescriptor& descriptor);
void Lumibridge_DescribeAlgorithmComponent(AAX_IComponentDescriptor& component);

} // namespace Norvane::Lumibridge
