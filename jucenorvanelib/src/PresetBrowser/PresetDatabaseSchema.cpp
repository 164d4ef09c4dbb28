#include "jucenorvanelib/src/PresetBrowser/PresetDatabaseSchema.h"

namespace Norvane::JuceNorvaneLib::PresetDatabaseSchema {
namespace {

// Preset_Id is assembled around its four numeric defaults; a tab separates nine of its column
// names from their types.
constexpr const char* kPresetIdPiece1 =
    "CREATE TABLE IF NOT EXISTS `Preset_Id` ( `key_id` INTEGER, `name`\tTEXT NOT NULL, `type`\tINTEGER NOT NULL "
    "DEFAULT 0, `type_v2`\tINTEGER NOT NULL DEFAULT 0, `subtype_v2` INTEGER NOT NULL DEFAULT 0, `instrument_key` "
    "INTEGER NOT NULL, `sound_designer` INTEGER NOT NULL, `rating` REAL NOT NULL DEFAULT 0.0, `pack`\tINTEGER NOT "
    "NULL, `comment` TEXT NOT NULL DEFAULT '', `file_path` TEXT UNIQUE NOT NULL, `time_last_save` TEXT NOT NULL, "
    "`time_last_open` TEXT NOT NULL DEFAULT 0, `favorite`\tINTEGER DEFAULT 0, `instrument_variation_key_id`\tINTEGER "
    "DEFAULT ";
constexpr const char* kPresetIdPiece2 = ", `featured_idx` INTEGER DEFAULT ";
constexpr const char* kPresetIdPiece3 =
    ", `mode`\tINTEGER DEFAULT 0, `instrument_key_part1` INTEGER DEFAULT 0, `instrument_key_part2` INTEGER DEFAULT 0, "
    "`instrument_variation_part1_key_id`\tINTEGER DEFAULT ";
constexpr const char* kPresetIdPiece4 = ", `instrument_variation_part2_key_id`\tINTEGER DEFAULT ";
constexpr const char* kPresetIdPiece5 =
    ", `instrument_version` TEXT NOT NULL DEFAULT '', `instrument_version_part1` TEXT NOT NULL DEFAULT '', "
    "`instrument_version_part2` TEXT NOT NULL DEFAULT '', `hide_in_browser` INTEGER DEFAULT 0, `instrument_renamed` "
    "INTEGER DEFAULT 0, `sonvista_factory` INTEGER DEFAULT 0, `sample_duration` INTEGER DEFAULT 0, `artist` INTEGER "
    "DEFAULT 0, PRIMARY KEY(key_id), FOREIGN KEY(`instrument_key`) REFERENCES Instruments ( key_id ), FOREIGN "
    "KEY(`pack`) REFERENCES Packs (key_id), FOREIGN KEY(`type_v2`) REFERENCES Types_V2 (key_id), FOREIGN "
    "KEY(`subtype_v2`) REFERENCES Subtypes_V2 (key_id), FOREIGN KEY(`sound_designer`) REFERENCES Sound_Designers "
    "(key_id), FOREIGN KEY(`artist`) REFERENCES Artists (key_id)); ";

std::string AssemblePresetIdText() {
  return std::string(kPresetIdPiece1) + std::to_string(1) + kPresetIdPiece2 + std::to_string(10000) + kPresetIdPiece3 +
         std::to_string(1) + kPresetIdPiece4 + std::to_string(1) + kPresetIdPiece5;
}

} // namespace

const std::string CreateStatusTable = "CREATE TABLE IF NOT EXISTS `Status` (`name` TEXT NOT NULL, `value` TEXT NOT "
                                      "NULL, `timestamp` TEXT NOT NULL, PRIMARY KEY(name)); ";
const std::string CreateBooleansTable = "CREATE TABLE IF NOT EXISTS `Booleans` (`value` INTEGER NOT NULL, PRIMARY "
                                        "KEY(value)); INSERT OR IGNORE INTO Booleans VALUES (0),(1);";
const std::string CreateCharacteristicsTypesTable = "CREATE TABLE IF NOT EXISTS `Characteristics_Types` (`key_id` "
                                                    "INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id));";
const std::string CreateCharacteristicsTable =
    "CREATE TABLE IF NOT EXISTS `Characteristics` (`key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, `type_key` INTEGER, "
    "FOREIGN KEY(`type_key`) REFERENCES Characteristics_Types(key_id), PRIMARY KEY(key_id));";
const std::string CreateInstrumentsTable =
    "CREATE TABLE IF NOT EXISTS `Instruments` (`key_id` INTEGER, `name` TEXT NOT NULL, `display_name` TEXT NOT NULL "
    "DEFAULT '', `version` TEXT NOT NULL, `category_id` INTEGER, PRIMARY KEY(key_id));";
const std::string CreateTypesTable =
    "CREATE TABLE IF NOT EXISTS `Types` (`key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id)); ";
const std::string CreateTypesV2Table =
    "CREATE TABLE IF NOT EXISTS `Types_V2` (`key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id)); ";
const std::string CreateSubtypesV2Table =
    "CREATE TABLE IF NOT EXISTS `Subtypes_V2` (`key_id` INTEGER NOT NULL, `name`  TEXT NOT NULL DEFAULT '', `type_key` "
    "INTEGER NOT NULL, PRIMARY KEY(key_id), FOREIGN KEY(`type_key`) REFERENCES Types_V2(key_id), CONSTRAINT "
    "uc_Subtypes UNIQUE (name, type_key)); ";
const std::string CreatePacksTable =
    "CREATE TABLE IF NOT EXISTS `Packs` ( `key_id` INTEGER, `name` TEXT NOT NULL, `factory` INTEGER DEFAULT 0, PRIMARY "
    "KEY(key_id),CONSTRAINT uc_Pack UNIQUE (name, factory));";
const std::string CreateSoundDesignersTable = "CREATE TABLE IF NOT EXISTS `Sound_Designers` ( `key_id` INTEGER, `name` "
                                              "TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id)); ";
const std::string CreateArtistsTable =
    "CREATE TABLE IF NOT EXISTS `Artists` ( `key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id)); ";
const std::string CreatePresetIdTable = AssemblePresetIdText();
const std::string CreatePresetCharacteristicsTable =
    "CREATE TABLE IF NOT EXISTS `Preset_Characteristics` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER, "
    "`characteristic_key` INTEGER, PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), "
    "FOREIGN KEY(`characteristic_key`) REFERENCES Characteristics(key_id), CONSTRAINT uc_Preset_Char UNIQUE "
    "(preset_key,characteristic_key)); ";
const std::string CreateVariationsTable =
    "CREATE TABLE IF NOT EXISTS `Variations` (`key_id` INTEGER, `name` TEXT NOT NULL DEFAULT '', `display_name` TEXT "
    "NOT NULL DEFAULT '', `variation_idx` INTEGER DEFAULT 0, `instrument_id` INTEGER DEFAULT 0, PRIMARY KEY(key_id), "
    "FOREIGN KEY(`instrument_id`) REFERENCES Instruments(key_id), CONSTRAINT uc_Variation UNIQUE "
    "(variation_idx,name,instrument_id)); ";
const std::string CreatePlaylistsTable =
    "CREATE TABLE IF NOT EXISTS `Playlists` (`key_id` INTEGER, `name` TEXT NOT NULL DEFAULT '', `idx` INTEGER DEFAULT "
    "0, `instrument_id` INTEGER DEFAULT 0, `factory` INTEGER DEFAULT 0, `notes` TEXT NOT NULL DEFAULT '',  PRIMARY "
    "KEY(key_id));";
const std::string CreatePresetPlaylistsTable =
    "CREATE TABLE IF NOT EXISTS `Preset_Playlists` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER DEFAULT -1, "
    "`playlist_key` INTEGER, `idx` INTEGER DEFAULT 0, PRIMARY KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES "
    "Preset_Id(key_id), FOREIGN KEY(`playlist_key`) REFERENCES Playlists(key_id) ); ";
const std::string CreatePresetMetadataTable =
    "CREATE TABLE IF NOT EXISTS `Preset_Metadata`(`key_id` INTEGER NOT NULL, `preset_key` INTEGER NOT NULL, `name`  "
    "TEXT NOT NULL,`value`  TEXT NOT NULL,PRIMARY KEY(`key_id`), FOREIGN KEY(`preset_key`) REFERENCES "
    "Preset_Id(key_id), CONSTRAINT uc_Metadata UNIQUE (preset_key,name)); ";
const std::string CreateTagsTable =
    "CREATE TABLE IF NOT EXISTS `Tags` (`key_id` INTEGER, `name` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id))";
const std::string CreatePresetTagsTable =
    "CREATE TABLE `Preset_Tags` ( `key_id` INTEGER NOT NULL, `preset_key` INTEGER, `tag_key` INTEGER, PRIMARY "
    "KEY(key_id), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), FOREIGN KEY(`tag_key`) REFERENCES "
    "Tags(key_id), CONSTRAINT uc_Preset_tags UNIQUE (preset_key,tag_key))";
const std::string CreateTagsV2Table =
    "CREATE TABLE IF NOT EXISTS `Tags_V2` (`key_id` INTEGER NOT NULL, `idx` INTEGER NOT NULL DEFAULT 0,`name` TEXT "
    "UNIQUE NOT NULL DEFAULT '', `display_name` TEXT UNIQUE NOT NULL DEFAULT '', `show_in_menu` INTEGER NOT NULL "
    "DEFAULT 1, `color` TEXT NOT NULL DEFAULT 'FFFFFF', PRIMARY KEY(key_id))";
const std::string CreatePresetTagsV2Table =
    "CREATE TABLE IF NOT EXISTS `Preset_Tags_V2` (`preset_key` INTEGER NOT NULL, `tag_key` INTEGER NOT NULL, "
    "`date_added` TEXT NOT NULL, PRIMARY KEY(preset_key, tag_key), FOREIGN KEY(`preset_key`) REFERENCES "
    "Preset_Id(key_id), FOREIGN KEY(`tag_key`) REFERENCES Tags_V2(key_id))";
const std::string CreatePlaylistsV2Table =
    "CREATE TABLE IF NOT EXISTS `Playlists_V2` (`key_id` INTEGER, `name` TEXT NOT NULL DEFAULT '', `instrument_key` "
    "INTEGER NOT NULL, `idx` INTEGER DEFAULT 0,`last_change` TEXT NOT NULL, PRIMARY KEY(key_id),UNIQUE(`name`, "
    "`instrument_key`), FOREIGN KEY(instrument_key) REFERENCES Instruments(key_id))";
const std::string CreatePlaylistPresetsTable =
    "CREATE TABLE IF NOT EXISTS `Playlist_Presets` ( `preset_key` INTEGER NOT NULL, `playlist_key` INTEGER NOT NULL, "
    "`song_key` INTEGER NOT NULL, `idx` INTEGER DEFAULT 0, `uuid` TEXT NOT NULL, PRIMARY KEY(`preset_key`), FOREIGN "
    "KEY(`preset_key`) REFERENCES `Preset_Id`(`key_id`), FOREIGN KEY(`playlist_key`) REFERENCES "
    "`Playlists_V2`(`key_id`), FOREIGN KEY(`song_key`) REFERENCES `Playlist_Songs`(`key_id`))";
const std::string CreatePlaylistSongsTable =
    "CREATE TABLE IF NOT EXISTS `Playlist_Songs` (`key_id` INTEGER, `playlist_key` INTEGER NOT NULL, `name` TEXT NOT "
    "NULL, `idx` INTEGER DEFAULT 0, PRIMARY KEY(`key_id`), UNIQUE(`playlist_key`, `name`), FOREIGN KEY(`playlist_key`) "
    "REFERENCES Playlists_V2(`key_id`))";
const std::string CreateFeaturedTable =
    "CREATE TABLE IF NOT EXISTS `Featured` (`key_id` INTEGER NOT NULL, `featured_idx` INTEGER NOT NULL, "
    "`instrument_key` INTEGER NOT NULL, `preset_key` INTEGER NOT NULL, PRIMARY KEY(key_id), FOREIGN "
    "KEY(`instrument_key`) REFERENCES Instruments(key_id), FOREIGN KEY(`preset_key`) REFERENCES Preset_Id(key_id), "
    "CONSTRAINT uc_Featured UNIQUE(preset_key, instrument_key, featured_idx)); ";
const std::string CreateDescriptionsTable =
    "CREATE TABLE IF NOT EXISTS `Descriptions` (`key_id` INTEGER NOT NULL, `table_display_name` TEXT NOT NULL, `name` "
    "TEXT NOT NULL, `description` TEXT, PRIMARY KEY(key_id), CONSTRAINT uc_Descriptions UNIQUE(table_display_name, "
    "name) ); ";
const std::string CreatePresetRecommendationCoordsTable =
    "CREATE TABLE IF NOT EXISTS `Preset_Recommendation_Coords` ( `key_id` INTEGER, `note_value` INTEGER NOT NULL, "
    "`coordinates` BLOB NOT NULL, `file_path` TEXT UNIQUE NOT NULL, PRIMARY KEY(key_id) ); ";
const std::string CreatePresetRecommendationNamesTable =
    "CREATE TABLE IF NOT EXISTS `Preset_Recommendation_Names` ( `key_id` INTEGER, `file_path` TEXT UNIQUE NOT NULL, "
    "PRIMARY KEY(key_id)); ";

const std::vector<TableDefinition> Tables = {
    {"Status", "Status", &CreateStatusTable},
    {"Booleans", "Booleans", &CreateBooleansTable},
    {"Characteristics_Types", "Characteristics_Types", &CreateCharacteristicsTypesTable},
    {"Characteristics", "Characteristics", &CreateCharacteristicsTable},
    {"Instruments", "Instruments", &CreateInstrumentsTable},
    {"Types", "Types", &CreateTypesTable},
    {"Types_V2", "Types_V2", &CreateTypesV2Table},
    {"Subtypes_V2", "Subtypes_V2", &CreateSubtypesV2Table},
    {"Packs", "Packs", &CreatePacksTable},
    {"Sound_Designers", "Sound_Designers", &CreateSoundDesignersTable},
    {"Artists", "Artists", &CreateArtistsTable},
    {"Preset_Id", "Preset_Id", &CreatePresetIdTable},
    {"Preset_Characteristics", "Preset_Characteristics", &CreatePresetCharacteristicsTable},
    {"Variations", "Variations", &CreateVariationsTable},
    {"Playlists", "Playlists", &CreatePlaylistsTable},
    {"Preset_Playlists", "Preset_Playlists", &CreatePresetPlaylistsTable},
    {"Preset_Metadata", "Preset_Metadata", &CreatePresetMetadataTable},
    {"Tags", "Tags", &CreateTagsTable},
    {"Preset_Tags", "Preset_Tags", &CreatePresetTagsTable},
    {"Tags_V2", "Tags_V2", &CreateTagsV2Table},
    {"Preset_Tags_V2", "Preset_Tags_V2", &CreatePresetTagsV2Table},
    {"Playlists_V2", "Playlists_V2", &CreatePlaylistsV2Table},
    {"Playlist_Presets", "Playlist_Presets", &CreatePlaylistPresetsTable},
    {"Playlist_Songs", "Songs", &CreatePlaylistSongsTable},
    {"Featured", "Featured", &CreateFeaturedTable},
    {"Descriptions", "Descriptions", &CreateDescriptionsTable},
    {"Preset_Recommendation_Coords", "Preset_Recommendation_Coords", &CreatePresetRecommendationCoordsTable},
    {"Preset_Recommendation_Names", "Preset_Recommendation_Names", &CreatePresetRecommendationNamesTable},
};

const std::vector<std::string> Indexes = {
    "CREATE INDEX pid_instkey ON Preset_Id(instrument_key)",
    "CREATE INDEX pack_name ON Packs(name)",
    "CREATE INDEX charac_name ON Characteristics(name)",
    "CREATE INDEX pid_instkey1 ON Preset_Id(instrument_key_part1)",
    "CREATE INDEX pid_instkey2 ON Preset_Id(instrument_key_part2)",
    "CREATE INDEX charac_type_name ON Characteristics_Types(name)",
};

const std::string SetVersion = "PRAGMA user_version = ";
const std::string GetVersion = "PRAGMA user_version";
const std::string CountTables = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'";
const std::string ListIndexes =
    "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY rootpage DESC";
const std::string ListTables =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rootpage DESC";
const std::string DropIndex = "DROP INDEX ";
const std::string DropTable = "DROP TABLE ";
const std::string Vacuum = "VACUUM";

} // namespace Norvane::JuceNorvaneLib::PresetDatabaseSchema
