#pragma once

// The fixed pieces of the preset browser's SQL: select lists, joins between the tables and a few
// complete queries, with fixed table aliases (pi Preset_Id, t Types_V2, st Subtypes_V2,
// i Instruments, p Packs, v/v1/v2 Variations, sd Sound_Designers, a Artists, f Featured,
// pt Preset_Tags_V2, tags Tags_V2, is_allowed Booleans, metadata Preset_Metadata,
// pc Preset_Characteristics, c Characteristics, ct Characteristics_Types). Every blank counts:
// the pieces are joined with nothing between them, and the row readers take the columns by
// position.

#include <string>

namespace Norvane::JuceNorvaneLib::PresetDatabaseQueries {

extern const std::string ListColumns;
extern const std::string ListHead; // "SELECT DISTINCT(pi.key_id)," + ListColumns
extern const std::string InstrumentsHead;
extern const std::string ListFrom;
extern const std::string TypeJoin;
extern const std::string SubtypeJoin;
extern const std::string InstrumentJoin;
extern const std::string PackJoin;
extern const std::string VariationJoins;
extern const std::string DesignerJoin;
extern const std::string ArtistJoin;
extern const std::string FeaturedJoin; // followed by the current instrument key
extern const std::string FilterJoins;  // the joins above, designer after artist
extern const std::string TagJoin;
extern const std::string AllowedJoin;
extern const std::string MetadataJoin;
extern const std::string CharacteristicsJoin;
extern const std::string VisibleCondition;
extern const std::string RowColumns;
extern const std::string RowsFrom;
extern const std::string RowJoins;
extern const std::string RowsHead;
extern const std::string CharacteristicsHead;
extern const std::string CharacteristicsJoins;
extern const std::string CharacteristicsOfPreset;    // followed by the preset key
extern const std::string CharacteristicsOfSelection; // followed by "(" keys ")"
extern const std::string RowsOfSelection;            // followed by the keys joined by "," and ")"
// ", CASE WHEN LOWER(pi.name) LIKE <pattern> THEN 1 WHEN LOWER(pi.comment) LIKE <pattern> THEN 2
// END search_found ", the pattern being '%text%' with the quotes of the text doubled, lower-cased;
// empty for an empty text.
std::string SearchColumn(const std::string& searchText);

} // namespace Norvane::JuceNorvaneLib::PresetDatabaseQueries
