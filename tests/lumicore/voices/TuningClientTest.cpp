#include "engine/TuningClient.h"

#include "platform/mts/MtsLibrary.h"
#include "tests/lumicore/voices/TunableMts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Norvane::engine {
namespace {

using ::Norvane::Test::TunableMts;

TEST(TuningClientTest, WithoutTheLibraryTuningStaysEqualTempered) {
  const Platform::Mts::Binding none;
  TuningClient client(none);
  EXPECT_FALSE(client.HasMaster());
  EXPECT_STREQ(client.GetScaleName(), "12-TET");
  for (int channel : {0, 5, 15, 16, -1}) {
    for (int note : {0, 60, 69, 127}) {
      EXPECT_EQ(client.GetRetuning(static_cast<uint8_t>(note), channel), 0.0) << note << " " << channel;
      EXPECT_FALSE(client.IsNoteFiltered(static_cast<uint8_t>(note), channel)) << note << " " << channel;
    }
  }
  // An absent client answers the same.
  EXPECT_EQ(GetRetuning(nullptr, 69, 0), 0.0);
  EXPECT_FALSE(IsNoteFiltered(nullptr, 69, 0));
}

TEST(TuningClientTest, RegistersForItsLifetime) {
  const TunableMts& mts = TunableMts::Fresh();
  const int before = mts.RegisteredClients();
  {
    TuningClient client(mts.Binding());
    EXPECT_EQ(mts.RegisteredClients(), before + 1);
    EXPECT_TRUE(client.HasMaster());
  }
  EXPECT_EQ(mts.RegisteredClients(), before);
}

TEST(TuningClientTest, RetunesToTheMastersTableAndFollowsItsChanges) {
  const TunableMts& mts = TunableMts::Fresh();
  TuningClient client(mts.Binding());
  EXPECT_NEAR(client.GetRetuning(69, 0), 0.0, 1e-9);
  EXPECT_NEAR(client.GetRetuning(60, 0), 0.0, 1e-9);

  mts.SetFrequency(69, 432.0);
  EXPECT_NEAR(client.GetRetuning(69, 0), -0.3177, 1e-4);
  EXPECT_NEAR(client.GetRetuning(69, 0), 12.0 * std::log2(432.0 / 440.0), 1e-9);
  // The same value again from the cache, a changed one on the next query.
  mts.SetFrequency(69, 466.16376151808993);
  EXPECT_NEAR(client.GetRetuning(69, 0), 1.0, 1e-9);
  // A note byte past 127 reads its note within the octave table (the top bit ignored).
  mts.SetFrequency(5, 2.0 * 440.0 * std::exp2((5 - 69) / 12.0));
  EXPECT_NEAR(client.GetRetuning(133, 0), 12.0, 1e-9);

  mts.SetHasMaster(false);
  EXPECT_EQ(client.GetRetuning(69, 0), 0.0);
}

TEST(TuningClientTest, ChannelTablesServeOnlyValidChannelsTheMasterTunesSeparately) {
  const TunableMts& mts = TunableMts::Fresh();
  for (int channel = 0; channel < 16; ++channel)
    mts.SetChannelFrequency(channel, 69, 880.0);
  mts.SetFrequency(69, 432.0);
  mts.SetMultiChannel(3, true);
  TuningClient client(mts.Binding());

  EXPECT_NEAR(client.GetRetuning(69, 3), 12.0, 1e-9);
  EXPECT_NEAR(client.GetRetuning(69, 4), -0.3177, 1e-4); // not tuned separately
  for (int channel : {-1, 16, 200})
    EXPECT_NEAR(client.GetRetuning(69, channel), -0.3177, 1e-4) << channel;
  EXPECT_EQ(mts.OutOfRangeChannelQueries(), 0);
}

TEST(TuningClientTest, FiltersTheNotesTheMasterDrops) {
  const TunableMts& mts = TunableMts::Fresh();
  mts.SetFiltered(61, true);
  mts.SetMultiChannel(2, true);
  mts.SetChannelFiltered(2, 62, true);
  TuningClient client(mts.Binding());

  EXPECT_TRUE(client.IsNoteFiltered(61, 0));
  EXPECT_FALSE(client.IsNoteFiltered(60, 0));
  // Channel 2 is tuned separately: its own filter decides.
  EXPECT_TRUE(client.IsNoteFiltered(62, 2));
  EXPECT_FALSE(client.IsNoteFiltered(61, 2));
  EXPECT_FALSE(client.IsNoteFiltered(62, 0));
  EXPECT_FALSE(client.IsNoteFiltered(62, 16));
  EXPECT_FALSE(client.IsNoteFiltered(200, 0));
  EXPECT_EQ(mts.OutOfRangeChannelQueries(), 0);

  mts.SetHasMaster(false);
  EXPECT_FALSE(client.IsNoteFiltered(61, 0));
}

// A broken master table: no frequency of it may turn into -inf or NaN semitones.
TEST(TuningClientTest, NonPositiveOrNonFiniteFrequenciesGiveNoRetuning) {
  const TunableMts& mts = TunableMts::Fresh();
  TuningClient client(mts.Binding());
  for (double hz : {0.0, -440.0, std::numeric_limits<double>::infinity(),
                    std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    mts.SetFrequency(69, hz);
    EXPECT_EQ(client.GetRetuning(69, 0), 0.0) << hz;
  }
  // A valid frequency after a broken one is picked up again.
  mts.SetFrequency(69, 432.0);
  EXPECT_NEAR(client.GetRetuning(69, 0), -0.3177, 1e-4);
}

} // namespace
} // namespace Norvane::engine
