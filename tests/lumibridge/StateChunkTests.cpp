#include "lumibridge/src/Lumibridge_Defs.h"
#include "lumibridge/src/Lumibridge_Render.h"
#include "tests/lumibridge/InstanceTestSupport.h"
#include "tests/support/LogCapture.h"

#include <cstring>

namespace Norvane::Test {
namespace {

using StateChunkTest = InstanceTest;
constexpr AAX_CTypeID kProduct = Lumibridge::cWrapper_ProductID;
constexpr AAX_CTypeID kControls = AAX_FourCC("elck");

// A record as the host stores it: header, then the data; the size field is the whole size.
std::vector<unsigned char> ProductRecord(int32_t size, uint32_t length, std::size_t allocated = 0) {
  std::vector<unsigned char> record(std::max<std::size_t>(allocated, std::max<int32_t>(size, 60)), 0);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = size;
  chunk->fChunkID = kProduct;
  for (int i = 0; i < 4; ++i)
    record[56 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(length >> (8 * i));
  for (std::size_t i = 60; i < record.size(); ++i)
    record[i] = static_cast<unsigned char>(i * 7);
  return record;
}

AAX_Result Get(Lumibridge::Lumibridge_Parameters& parameters, AAX_CTypeID id, std::vector<unsigned char>& record) {
  uint32_t size = 0;
  const AAX_Result result = parameters.GetChunkSize(id, &size);
  if (result != AAX_SUCCESS)
    return result;
  record.assign(size, 0);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = static_cast<int32_t>(size);
  chunk->fChunkID = id;
  return parameters.GetChunk(id, chunk);
}

AAX_Result Set(Lumibridge::Lumibridge_Parameters& parameters, AAX_CTypeID id, const std::vector<unsigned char>& record) {
  return parameters.SetChunk(id, reinterpret_cast<const AAX_SPlugInChunk*>(record.data()));
}

TEST_F(StateChunkTest, ListsTheControlsChunkAndTheProductChunk) {
  Prepare();
  Make();
  int32_t count = 0;
  EXPECT_EQ(mParameters->GetNumberOfChunks(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 2);
  struct Case {
    int32_t index;
    AAX_CTypeID id;
    AAX_Result result;
  };
  for (const Case& c : {Case{0, kControls, AAX_SUCCESS}, Case{1, kProduct, AAX_SUCCESS},
                        Case{2, 0, AAX_ERROR_INVALID_CHUNK_INDEX}, Case{-1, 0, AAX_ERROR_INVALID_CHUNK_INDEX}}) {
    AAX_CTypeID id = 0xFFFFFFFF;
    EXPECT_EQ(mParameters->GetChunkIDFromIndex(c.index, &id), c.result) << c.index;
    EXPECT_EQ(id, c.id) << c.index;
  }
  uint32_t size = 123;
  EXPECT_EQ(mParameters->GetChunkSize(AAX_FourCC("abcd"), &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  std::vector<unsigned char> record(64, 0);
  EXPECT_EQ(mParameters->GetChunk(AAX_FourCC("abcd"), reinterpret_cast<AAX_SPlugInChunk*>(record.data())),
            AAX_ERROR_INVALID_CHUNK_ID);
}

TEST_F(StateChunkTest, ProductChunkCarriesTheLengthAndTheStateAndRestoresIt) {
  FixtureProbe* probe = Prepare();
  probe->stateBytes = 1000;
  Make();
  std::vector<unsigned char> record;
  ASSERT_EQ(Get(*mParameters, kProduct, record), AAX_SUCCESS);
  ASSERT_EQ(record.size(), 1060u);
  EXPECT_EQ(reinterpret_cast<AAX_SPlugInChunk*>(record.data())->fSize, 1060);
  EXPECT_EQ(std::vector<unsigned char>(record.begin() + 56, record.begin() + 60),
            (std::vector<unsigned char>{0xE8, 0x03, 0, 0}));
  for (std::size_t i = 0; i < 1000; ++i)
    ASSERT_EQ(record[60 + i], static_cast<unsigned char>(i & 0xFF)) << i;

  ASSERT_EQ(Set(*mParameters, kProduct, record), AAX_SUCCESS);
  ASSERT_EQ(probe->setStateBytes, 1000);
  EXPECT_EQ(std::memcmp(probe->setStateData, record.data() + 60, 1000), 0);
  EXPECT_FALSE(mParameters->mSettingChunk);
}

TEST_F(StateChunkTest, LengthsThatDoNotFitTheRecordAreRefused) {
  FixtureProbe* probe = Prepare();
  Make();
  struct Case {
    int32_t size;
    uint32_t length;
    AAX_Result result;
  };
  const Case cases[] = {
      {59, 0, AAX_ERROR_INCORRECT_CHUNK_SIZE},    {-5, 0, AAX_ERROR_INCORRECT_CHUNK_SIZE},
      {70, 11, AAX_ERROR_INCORRECT_CHUNK_SIZE},   {70, 0xFFFFFFFF, AAX_ERROR_INCORRECT_CHUNK_SIZE},
      {70, 10, AAX_SUCCESS},                      {60, 0, AAX_SUCCESS},
  };
  for (const Case& c : cases) {
    probe->setStateBytes = -1;
    const auto record = ProductRecord(c.size, c.length, 80);
    EXPECT_EQ(Set(*mParameters, kProduct, record), c.result) << c.size << " " << c.length;
    EXPECT_EQ(probe->setStateBytes, c.result == AAX_SUCCESS ? static_cast<int32_t>(c.length) : -1);
    EXPECT_FALSE(mParameters->mSettingChunk);
  }
}

TEST_F(StateChunkTest, EveryChunkLetsTheInstanceRenderAgain) {
  FixtureProbe* probe = Prepare();
  Make();
  std::vector<unsigned char> controls, product;
  ASSERT_EQ(Get(*mParameters, kControls, controls), AAX_SUCCESS);
  ASSERT_EQ(Get(*mParameters, kProduct, product), AAX_SUCCESS);

  AaxBlock block(32);
  Lumibridge::Lumibridge_PrivateData data{mParameters.get()};
  block.context.privateData = &data;
  void* contexts[] = {&block.context};
  for (const auto* record : {&controls, &product}) {
    const AAX_CTypeID id = record == &controls ? kControls : kProduct;
    ASSERT_EQ(Set(*mParameters, id, *record), AAX_SUCCESS);
    const int before = probe->processCalls;
    Lumibridge::RenderAudio(contexts, contexts + 1);
    EXPECT_EQ(probe->processCalls, before + 1) << id;
  }
}

TEST_F(StateChunkTest, WithoutAPluginTheReceivedProductChunkIsHandedBack) {
  Make(); // nothing installed: no plug-in
  ASSERT_EQ(mParameters->GetFakeHost(), nullptr);
  std::vector<unsigned char> empty;
  ASSERT_EQ(Get(*mParameters, kProduct, empty), AAX_SUCCESS);
  ASSERT_EQ(empty.size(), 60u);
  EXPECT_EQ(std::vector<unsigned char>(empty.begin() + 56, empty.end()), std::vector<unsigned char>(4, 0));

  const auto saved = ProductRecord(90, 30);
  ASSERT_EQ(Set(*mParameters, kProduct, saved), AAX_SUCCESS);
  std::vector<unsigned char> again;
  ASSERT_EQ(Get(*mParameters, kProduct, again), AAX_SUCCESS);
  ASSERT_EQ(again.size(), 90u);
  EXPECT_EQ(std::vector<unsigned char>(again.begin() + 56, again.end()),
            std::vector<unsigned char>(saved.begin() + 56, saved.end()));
  EXPECT_EQ(Set(*mParameters, kProduct, ProductRecord(60, 5)), AAX_ERROR_INCORRECT_CHUNK_SIZE);
}

TEST_F(StateChunkTest, GetAndSetAreLoggedOnTheWayInAndOut) {
  ScopedConsoleLog log("LogInRelease 1\nLogOutputColors 0\nparameters info\n");
  Prepare();
  Make();
  std::vector<unsigned char> record;
  ASSERT_EQ(Get(*mParameters, kProduct, record), AAX_SUCCESS);
  Set(*mParameters, kProduct, record);
  const std::string id = std::to_string(kProduct);
  for (const char* text : {"Lumibridge_Parameters::GetChunk IN ", "Lumibridge_Parameters::GetChunk OUT ",
                           "Lumibridge_Parameters::SetChunk IN ", "Lumibridge_Parameters::SetChunk OUT "})
    EXPECT_TRUE(log.Capture().Contains(text + id + " size = 76")) << text;
}

} // namespace
} // namespace Norvane::Test
