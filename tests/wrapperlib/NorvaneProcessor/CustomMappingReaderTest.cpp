#include "tests/wrapperlib/NorvaneProcessor/DescriptionTestSupport.h"

#include <gtest/gtest.h>

namespace Norvane::WrapperLib::DescriptionTests {
namespace {

std::string Table(const std::string& name, const std::string& values) {
  return "<mapping-table name=\"" + name + "\" values=\"" + values + "\"/>";
}

TEST_F(DescriptionTest, MappingTableSpellingsGiveOneTable) {
  const std::string spellings[] = {"1,10,100", "1f 10f 100f", "1\t10\t100", "\n1, +10 ,1e2f", "f1ff,,10 100"};
  for (const std::string& values : spellings) {
    SCOPED_TRACE(values);
    const LoadOutcome outcome =
        LoadText(Document(Table("T", values)), true, "case" + std::to_string(&values - spellings) + ".xml");
    ASSERT_EQ(outcome.status, 1) << outcome.error;
    const MappingTools::TablePotardMapping& table = Set().GetCustomMappings().at("T");
    EXPECT_FLOAT_EQ(table.Map(0.5f), 10.f);
    EXPECT_FLOAT_EQ(table.Map(0.25f), 5.5f);
    EXPECT_FLOAT_EQ(table.Map(1.f), 100.f);
  }
}

TEST_F(DescriptionTest, SeveralTablesAndASingleValue) {
  const LoadOutcome outcome = Load(Table("LIN", "0,0.5,1") + Table("ONE", "3"));
  ASSERT_EQ(outcome.status, 1) << outcome.error;
  EXPECT_FLOAT_EQ(Set().GetCustomMappings().at("LIN").Map(0.25f), 0.25f);
  EXPECT_FLOAT_EQ(Set().GetCustomMappings().at("LIN").Map(0.75f), 0.75f);
  EXPECT_FLOAT_EQ(Set().GetCustomMappings().at("ONE").Map(0.f), 3.f);
  EXPECT_FLOAT_EQ(Set().GetCustomMappings().at("ONE").Map(1.f), 3.f);
}

TEST_F(DescriptionTest, MappingTableFaultsFailTheRead) {
  struct Case {
    std::string tables;
    std::string error;
  };
  const Case cases[] = {
      {Table("T", "1;10"), "mapping-table 'T': Can't convert value to float: ;10"},
      {Table("T", "1,10\n"), "mapping-table 'T': Can't convert value to float: \n"},
      {Table("T", "1,x"), "mapping-table 'T': Can't convert value to float: x"},
      {Table("T", ""), "TablePotardMapping: empty table."},
      {Table("T", " ,f\t"), "TablePotardMapping: empty table."},
      {Table("T", "0,1,1"), "TablePotardMapping: table is not striclty increasing."},
      {Table("T", "1,inf"), "TablePotardMapping: table entry is not finite."},
      {Table("T", "1") + Table("T", "2"), "Custom mapping 'T' already defined"},
      {R"(<mapping-table values="1"/>)", "Attribute (name) required not defined"},
      {R"(<mapping-table name="T"/>)", "Attribute (values) required not defined"},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome = LoadText(Document(c.tables), true, "case" + std::to_string(&c - cases) + ".xml");
    EXPECT_EQ(outcome.status, 2) << c.tables;
    EXPECT_EQ(outcome.error, c.error);
  }
}

TEST_F(DescriptionTest, TablesBeforeAFaultStayRegistered) {
  EXPECT_EQ(Load(Table("A", "1,2") + Table("B", "2,1")).status, 2);
  EXPECT_TRUE(Set().GetCustomMappings().contains("A"));
  EXPECT_FALSE(Set().GetCustomMappings().contains("B"));
}

} // namespace
} // namespace Norvane::WrapperLib::DescriptionTests
