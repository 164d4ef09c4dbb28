#pragma once

// The preset database file: every table and index with its exact creation text, in creation
// order, the schema version and the texts of the schema tools. Built once when the module loads.

#include <string>
#include <string_view>
#include <vector>

namespace Norvane::JuceNorvaneLib::PresetDatabaseSchema {

inline constexpr int kSchemaVersion = 50;

extern const std::string CreateStatusTable;
extern const std::string CreateBooleansTable;
extern const std::string CreateCharacteristicsTypesTable;
extern const std::string CreateCharacteristicsTable;
extern const std::string CreateInstrumentsTable;
extern const std::string CreateTypesTable;
extern const std::string CreateTypesV2Table;
extern const std::string CreateSubtypesV2Table;
extern const std::string CreatePacksTable;
extern const std::string CreateSoundDesignersTable;
extern const std::string CreateArtistsTable;
extern const std::string CreatePresetIdTable;
extern const std::string CreatePresetCharacteristicsTable;
extern const std::string CreateVariationsTable;
extern const std::string CreatePlaylistsTable;
extern const std::string CreatePresetPlaylistsTable;
extern const std::string CreatePresetMetadataTable;
extern const std::string CreateTagsTable;
extern const std::string CreatePresetTagsTable;
extern const std::string CreateTagsV2Table;
extern const std::string CreatePresetTagsV2Table;
extern const std::string CreatePlaylistsV2Table;
extern const std::string CreatePlaylistPresetsTable;
extern const std::string CreatePlaylistSongsTable;
extern const std::string CreateFeaturedTable;
extern const std::string CreateDescriptionsTable;
extern const std::string CreatePresetRecommendationCoordsTable;
extern const std::string CreatePresetRecommendationNamesTable;

struct TableDefinition {
  std::string_view mName;
  // The name in the "Creating table " log line.
  std::string_view mLogName;
  const std::string* mText;
};

// The 28 tables in creation order.
extern const std::vector<TableDefinition> Tables;
// The six indexes in creation order; none says IF NOT EXISTS.
extern const std::vector<std::string> Indexes;

extern const std::string SetVersion; // followed by the decimal version
extern const std::string GetVersion;
extern const std::string CountTables;
extern const std::string ListIndexes;
extern const std::string ListTables;
extern const std::string DropIndex; // followed by the name
extern const std::string DropTable; // followed by the name
extern const std::string Vacuum;

} // namespace Norvane::JuceNorvaneLib::PresetDatabaseSchema
