#include "jucenorvanelib/src/PresetBrowser/PresetDatabaseQueries.h"

#include "jucenorvanelib/src/PresetBrowser/Database.h"

#include <algorithm>
#include <cctype>

namespace Norvane::JuceNorvaneLib::PresetDatabaseQueries {

const std::string ListColumns =
    " pi.name AS pName, t.name AS typeName, p.name AS pkName, pi.key_id AS pKey, pi.file_path AS pPath, sd.name AS "
    "sdName, p.name AS packName, st.name AS subtypeName, i.name AS iName, pi.key_id AS pID, pi.instrument_key, "
    "pi.favorite, p.factory, pi.mode, f.featured_idx, is_allowed.value, v.variation_idx, pi.instrument_key_part1, "
    "pi.instrument_key_part2, v1.variation_idx, v2.variation_idx, pi.instrument_version, pi.instrument_version_part1, "
    "pi.instrument_version_part2, pi.sonvista_factory, a.name AS artistName";
const std::string ListHead = "SELECT DISTINCT(pi.key_id)," + ListColumns;
const std::string InstrumentsHead = "SELECT v.instrument_id, pi.instrument_key_part1, pi.instrument_key_part2";
const std::string ListFrom = " FROM Preset_Id pi ";
const std::string TypeJoin = "INNER JOIN Types_V2 t ON t.key_id = pi.type_v2 ";
const std::string SubtypeJoin = "LEFT OUTER JOIN Subtypes_V2 st ON st.key_id = pi.subtype_v2 ";
const std::string InstrumentJoin = "INNER JOIN Instruments i ON i.key_id = pi.instrument_key ";
const std::string PackJoin = "INNER JOIN Packs p ON p.key_id = pi.pack ";
const std::string VariationJoins = "INNER JOIN Variations v ON v.key_id = pi.instrument_variation_key_id LEFT OUTER "
                                   "JOIN Variations v1 ON v1.key_id = pi.instrument_variation_part1_key_id LEFT OUTER "
                                   "JOIN Variations v2 ON v2.key_id = pi.instrument_variation_part2_key_id ";
const std::string DesignerJoin = "INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer ";
const std::string ArtistJoin = "LEFT JOIN Artists a ON a.key_id = pi.artist ";
const std::string FeaturedJoin = "LEFT OUTER JOIN Featured f ON f.preset_key = pi.key_id AND f.instrument_key = ";
const std::string FilterJoins =
    TypeJoin + SubtypeJoin + InstrumentJoin + PackJoin + VariationJoins + ArtistJoin + DesignerJoin + FeaturedJoin;
const std::string TagJoin =
    " LEFT JOIN Preset_Tags_V2 pt ON pt.preset_key = pi.key_id LEFT JOIN Tags_V2 tags ON tags.key_id = pt.tag_key ";
const std::string AllowedJoin = " LEFT OUTER JOIN Booleans is_allowed ON is_allowed.value = 1 ";
const std::string MetadataJoin = " LEFT OUTER JOIN Preset_Metadata metadata ON metadata.preset_key = pi.key_id ";
const std::string CharacteristicsJoin = " JOIN Preset_Characteristics pc ON pi.key_id = pc.preset_key JOIN "
                                        "Characteristics c ON pc.characteristic_key = c.key_id ";
const std::string VisibleCondition = "(pi.hide_in_browser = 0)";
const std::string RowColumns =
    "SELECT pi.key_id, pi.name AS presetName, i.key_id AS instruID, i.version AS instruVers, sd.name AS sdName, t.name "
    "AS typeName, p.name AS pkName, pi.favorite AS pFav, p.factory as pkFactory, pi.comment, pi.mode, "
    "pi.time_last_save, pi.instrument_variation_key_id,pi.hide_in_browser, st.name AS subtypeName, COALESCE(a.name, "
    "'') AS artistName,pi.instrument_key_part1, pi.instrument_key_part2";
const std::string RowsFrom = " FROM Preset_Id pi ";
const std::string RowJoins =
    "INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN Types_V2 t ON t.key_id = pi.type_v2 INNER "
    "JOIN Subtypes_V2 st ON st.key_id = pi.subtype_v2 INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer "
    "INNER JOIN Packs p ON p.key_id = pi.pack LEFT JOIN Artists a ON a.key_id = pi.artist ";
const std::string RowsHead = RowColumns + RowsFrom + RowJoins;
const std::string CharacteristicsHead = "SELECT DISTINCT c.name, ct.name FROM Characteristics c INNER JOIN "
                                        "Characteristics_Types ct ON ct.key_id = c.type_key ";
const std::string CharacteristicsJoins =
    "INNER JOIN Preset_Characteristics pc ON pc.characteristic_key = c.key_id INNER JOIN Preset_Id pi ON pi.key_id = "
    "pc.preset_key INNER JOIN Instruments i ON i.key_id = pi.instrument_key ";
const std::string CharacteristicsOfPreset = CharacteristicsHead + CharacteristicsJoins + " WHERE pc.preset_key = ";
const std::string CharacteristicsOfSelection =
    "SELECT DISTINCT c.name, ct.name FROM Characteristics c INNER JOIN Characteristics_Types ct ON ct.key_id = "
    "c.type_key INNER JOIN Preset_Characteristics pc ON pc.characteristic_key = c.key_id WHERE pc.preset_key IN ";
const std::string RowsOfSelection =
    "SELECT pi.key_id AS pID, pi.comment, pi.name AS pName, pack AS pack_id, i.key_id AS iName, sd.name AS sdName, "
    "COALESCE(a.name, '') AS artist, pi.type_v2 AS type_id, t.name AS typeName, p.name AS pkName, pi.favorite AS pFav, "
    "pi.file_path AS pPath, pi.subtype_v2 AS subtype_id, st.name AS subtype_name, p.factory FROM Preset_Id pi INNER "
    "JOIN Types_V2 t ON t.key_id = pi.type_v2 INNER JOIN Subtypes_V2 st ON st.key_id = pi.subtype_v2 INNER JOIN "
    "Instruments i ON i.key_id = pi.instrument_key INNER JOIN Sound_Designers sd ON sd.key_id = pi.sound_designer LEFT "
    "JOIN Artists a ON a.key_id = pi.artist INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.key_id IN (";

std::string SearchColumn(const std::string& searchText) {
  if (searchText.empty())
    return {};
  std::string pattern = "'%" + EscapeSqlQuotes(searchText) + "%'";
  std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ", CASE WHEN LOWER(pi.name) LIKE " + pattern + " THEN 1 WHEN LOWER(pi.comment) LIKE " + pattern +
         " THEN 2 END search_found ";
}

} // namespace Norvane::JuceNorvaneLib::PresetDatabaseQueries
