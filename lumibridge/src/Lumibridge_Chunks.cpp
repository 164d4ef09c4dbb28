// The instance's state chunks: the SDK's controls chunk and the product chunk that carries the
// plug-in's whole state (length L as 32-bit little-endian, then L bytes; size field L + 60).

#include "basictools/Log.h"
#include "lumibridge/src/Lumibridge_Defs.h"
#include "lumibridge/src/Lumibridge_Parameters.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace Norvane::Lumibridge {

namespace {

constexpr const char* kCategory = "parameters";
constexpr uint32_t kLengthFieldSize = 4;
constexpr uint32_t kProductOverhead = static_cast<uint32_t>(kAAX_ChunkHeaderSize) + kLengthFieldSize;

uint32_t ReadLength(const AAX_SPlugInChunk* chunk) {
  const auto* data = reinterpret_cast<const unsigned char*>(chunk->fData);
  return static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
}

// Lowers the flag however SetChunk leaves.
class SettingChunkScope {
public:
  explicit SettingChunkScope(std::atomic<bool>& flag) : mFlag(flag) { mFlag.store(true, std::memory_order_seq_cst); }
  ~SettingChunkScope() { mFlag.store(false, std::memory_order_seq_cst); }
  SettingChunkScope(const SettingChunkScope&) = delete;
  SettingChunkScope& operator=(const SettingChunkScope&) = delete;

private:
  std::atomic<bool>& mFlag;
};

} // namespace

bool Lumibridge_Parameters::BeginRender() noexcept {
  mRendering.fetch_add(1, std::memory_order_seq_cst);
  if (mSettingChunk.load(std::memory_order_seq_cst)) {
    mRendering.fetch_sub(1, std::memory_order_seq_cst);
    return false;
  }
  return true;
}

void Lumibridge_Parameters::WaitForRender() {
  // The flag is up: new blocks stay away; a block that began before it is let finish.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRenderWaitMilliseconds);
  while (mRendering.load(std::memory_order_seq_cst) > 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      CLog::Log(kCategory, LogWarning, "Lumibridge_Parameters::SetChunk", " render still running after ",
                kRenderWaitMilliseconds, " ms; the state is set anyway");
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

AAX_Result Lumibridge_Parameters::GetNumberOfChunks(int32_t* count) {
  if (!count)
    return AAX_ERROR_NULL_OBJECT;
  *count = 2;
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkID) {
  if (!chunkID)
    return AAX_ERROR_NULL_OBJECT;
  if (index == 0) {
    *chunkID = kControlsChunkID;
  } else if (index == 1) {
    *chunkID = cWrapper_ProductID;
  } else {
    *chunkID = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  return AAX_SUCCESS;
}

AAX_Result Lumibridge_Parameters::GetChunkSize(AAX_CTypeID chunkID, uint32_t* size) {
  if (!size)
    return AAX_ERROR_NULL_OBJECT;
  if (chunkID == cWrapper_ProductID) {
    if (mFakeHost) {
      int32_t reported = 0;
      mFakeHost->GetState(reported, nullptr);
      *size = static_cast<uint32_t>(reported);
    } else {
      *size = mKeptProductChunk.empty() ? kProductOverhead : static_cast<uint32_t>(mKeptProductChunk.size());
    }
    return AAX_SUCCESS;
  }
  return AAX_CEffectParameters::GetChunkSize(chunkID, size);
}

AAX_Result Lumibridge_Parameters::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) {
  if (!chunk)
    return AAX_ERROR_NULL_OBJECT;
  CLog::Log(kCategory, LogInfo, "Lumibridge_Parameters::GetChunk", " IN ", static_cast<unsigned long>(chunkID),
            " size = ", static_cast<long>(chunk->fSize));
  if (chunkID == cWrapper_ProductID) {
    if (mFakeHost) {
      mFakeHost->GetState(chunk->fSize, reinterpret_cast<uint8_t*>(chunk->fData));
    } else if (mKeptProductChunk.empty()) {
      chunk->fSize = static_cast<int32_t>(kProductOverhead);
      std::memset(chunk->fData, 0, kLengthFieldSize);
    } else {
      // The record was sized from GetChunkSize, which reported exactly these bytes.
      chunk->fSize = static_cast<int32_t>(mKeptProductChunk.size());
      std::memcpy(chunk->fData, mKeptProductChunk.data() + kAAX_ChunkHeaderSize,
                  mKeptProductChunk.size() - kAAX_ChunkHeaderSize);
    }
    CLog::Log(kCategory, LogInfo, "Lumibridge_Parameters::GetChunk", " OUT ", static_cast<unsigned long>(chunkID),
              " size = ", static_cast<long>(chunk->fSize));
    return AAX_SUCCESS;
  }
  return AAX_CEffectParameters::GetChunk(chunkID, chunk);
}

AAX_Result Lumibridge_Parameters::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) {
  SettingChunkScope setting(mSettingChunk);
  if (!chunk)
    return AAX_ERROR_NULL_OBJECT;
  CLog::Log(kCategory, LogInfo, "Lumibridge_Parameters::SetChunk", " IN ", static_cast<unsigned long>(chunkID),
            " size = ", static_cast<long>(chunk->fSize));
  WaitForRender();
  if (chunkID == cWrapper_ProductID)
    return SetProductChunk(chunk);
  return AAX_CEffectParameters::SetChunk(chunkID, chunk);
}

AAX_Result Lumibridge_Parameters::SetProductChunk(const AAX_SPlugInChunk* chunk) {
  // The length field must fit the record the host gave: the size field bounds every read.
  const auto size = static_cast<uint32_t>(chunk->fSize);
  if (chunk->fSize < static_cast<int32_t>(kProductOverhead) || ReadLength(chunk) > size - kProductOverhead) {
    CLog::Log(kCategory, LogError, "Lumibridge_Parameters::SetChunk", " refused: length ",
              static_cast<unsigned long>(chunk->fSize >= static_cast<int32_t>(kProductOverhead) ? ReadLength(chunk) : 0),
              " in a chunk of size ", static_cast<long>(chunk->fSize));
    return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  }
  if (mFakeHost) {
    mFakeHost->SetState(chunk->fSize, reinterpret_cast<const uint8_t*>(chunk->fData));
    CLog::Log(kCategory, LogInfo, "Lumibridge_Parameters::SetChunk", " OUT ", static_cast<unsigned long>(cWrapper_ProductID),
              " size = ", static_cast<long>(chunk->fSize));
  } else {
    const auto* bytes = reinterpret_cast<const uint8_t*>(chunk);
    mKeptProductChunk.assign(bytes, bytes + size);
  }
  return AAX_SUCCESS;
}

} // namespace Norvane::Lumibridge
