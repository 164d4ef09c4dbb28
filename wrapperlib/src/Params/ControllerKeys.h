#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Names and identifiers of the controller, the hardware output and the NKS channel.
namespace Norvane::WrapperLib::ControllerKeys {

// Searched for in the host's state data: where a preset archive starts.
inline constexpr std::string_view ArchiveSignature = "22 serialization::archive";
// Put into a mandatory editor component while the sample rate is not supported.
inline constexpr std::string_view UnsupportedSampleRate = "Unsupported Sample Rate";
// Prefix of a controller-keyboard screen text while a condition of the current preset holds.
inline constexpr std::string_view HardwareScreenPrefix = "F ";

// Interface identifiers as the four 32-bit words of the SDK's interface declarations.
using InterfaceWords = std::array<uint32_t, 4>;
// {4E93AF45-A490-4C68-BF41-B535443028AE}
inline constexpr InterfaceWords NksPluginIid = {0x4E93AF45u, 0xA4904C68u, 0xBF41B535u, 0x443028AEu};
// {5F2E1675-46C2-4B61-8768-448753E4FD07}
inline constexpr InterfaceWords NksMetadataPluginIid = {0x5F2E1675u, 0x46C24B61u, 0x87684487u, 0x53E4FD07u};
// {66CE0222-EF12-4867-A29B-88E1F6565E61}
inline constexpr InterfaceWords NksHostIid = {0x66CE0222u, 0xEF124867u, 0xA29B88E1u, 0xF6565E61u};

// Class identifier of the audio module: these 16 bytes.
inline constexpr std::string_view AudioModuleClassId = "rnvNTONELmtnProc";

} // namespace Norvane::WrapperLib::ControllerKeys
