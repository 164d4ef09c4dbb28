#pragma once

// Base types, result codes and enumerations of the AAX-shaped layer. Only what the shell passes
// to its host and relies on is here; values that the shell never names are our own choice.

#include <cstddef>
#include <cstdint>

using AAX_Result = int32_t;
using AAX_CTypeID = uint32_t;
using AAX_CFieldIndex = int32_t;
using AAX_CParamID = const char*;
using AAX_EProperty = int32_t;
using AAX_CPropertyValue = int32_t;
using AAX_CProcPtrID = int32_t;
using AAX_CSampleRate = float;
using AAX_CSelector = uint32_t;

// Four-character code, first character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(const char (&code)[5]) {
  return (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[3]));
}

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_INDEX = -20006;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20007;
constexpr AAX_Result AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008;
// An exception stopped at the module boundary (ours: no exception crosses into the host).
constexpr AAX_Result AAX_ERROR_UNKNOWN_EXCEPTION = -20030;

// Properties with a name; the others are set by number.
enum : AAX_EProperty {
  AAX_eProperty_ManufacturerID = 11,
  AAX_eProperty_ProductID = 12,
  AAX_eProperty_PlugInID_Native = 13,
  AAX_eProperty_InputStemFormat = 51,
  AAX_eProperty_OutputStemFormat = 52,
};

using AAX_EStemFormat = int32_t;
enum : AAX_EStemFormat {
  AAX_eStemFormat_None = 0,
  AAX_eStemFormat_Mono = 1,
  AAX_eStemFormat_Stereo = 0x10002,
};

enum : uint32_t { AAX_ePlugInCategory_SWGenerators = 0x800 };

enum : AAX_CProcPtrID {
  kAAX_ProcPtrID_Create_EffectParameters = 0,
  kAAX_ProcPtrID_Create_EffectGUI = 1,
};

using AAX_EMIDINodeType = int32_t;
enum : AAX_EMIDINodeType {
  AAX_eMIDINodeType_LocalInput = 0,
  AAX_eMIDINodeType_LocalOutput = 1,
  AAX_eMIDINodeType_Global = 2,
  AAX_eMIDINodeType_Transport = 3,
};

using AAX_EDataInPortType = int32_t;
enum : AAX_EDataInPortType {
  AAX_eDataInPortType_Buffered = 0,
  AAX_eDataInPortType_Unbuffered = 1,
};

using AAX_EPrivateDataOptions = int32_t;
enum : AAX_EPrivateDataOptions { AAX_ePrivateDataOptions_DefaultOptions = 0 };

using AAX_EParameterType = int32_t;
enum : AAX_EParameterType {
  AAX_eParameterType_Discrete = 0,
  AAX_eParameterType_Continuous = 1,
};

using AAX_EUpdateSource = int32_t;
enum : AAX_EUpdateSource {
  AAX_eUpdateSource_Unspecified = 0,
  AAX_eUpdateSource_Parameter = 1,
  AAX_eUpdateSource_Chunk = 2,
};

// Flags of AAX_IHostServices::HandleAssertFailure.
enum : int32_t { AAX_eAssertFlags_Log = 1 };

// Transport positions are in ticks of this many per quarter note.
constexpr int64_t kAAX_TicksPerQuarter = 960000;

// The native render callback: the context pointers of one or more instances, [begin, end).
using AAX_CProcessProc = void (*)(void* const instancesBegin[], const void* instancesEnd);
using AAX_CInstanceInitProc = int32_t (*)(const void* instanceContext, int32_t action);
using AAX_CBackgroundProc = int32_t (*)();

struct AAX_Point {
  float vert = 0.0f;
  float horz = 0.0f;
};

// One MIDI message as a MIDI node's buffer holds it.
struct AAX_CMidiPacket {
  uint32_t mTimestamp = 0;
  uint32_t mLength = 0;
  unsigned char mData[4] = {0, 0, 0, 0};
  bool mIsImmediate = false;
};

struct AAX_CMidiStream {
  uint32_t mBufferSize = 0;
  AAX_CMidiPacket* mBuffer = nullptr;
};

// A state chunk as the host stores it; the data begins 56 bytes after the record's start.
// fSize is the size of the whole record, header included.
struct AAX_SPlugInChunk {
  int32_t fSize;
  int32_t fVersion;
  AAX_CTypeID fManufacturerID;
  AAX_CTypeID fProductID;
  AAX_CTypeID fPlugInID;
  AAX_CTypeID fChunkID;
  unsigned char fName[32];
  char fData[1];
};

constexpr std::size_t kAAX_ChunkHeaderSize = offsetof(AAX_SPlugInChunk, fData);
static_assert(kAAX_ChunkHeaderSize == 56);
