/*
 * Checks how a model name leads to a family, and how that pair then picks the table that turns
 * enum values into command text and back. The model table answers family questions, the
 * model-keyed map prefers an exact model over its family, and the converters build on that choice.
 * Output variables are preset with markers, so a failed lookup must also leave them alone.
 */
#include <gtest/gtest.h>

#include "COM/framework/ModelTable.h"

namespace {

TEST(ModelTable, FamiliesAndModels)
{
    const CModelFamilyTable& table = GetModelTable();
    struct Row {
        const char* model;
        const char* family; // null: not a model
    };
    // Family names such as LN2200 and PD are not models themselves, and matching is
    // case-sensitive.
    const Row rows[] = {{"KMR-7710", "Multifunction"}, {"KMR-7741", "Digitizer"}, {"LN2203", "LN2200"},
                        {"PD5542", "PD"},              {"LN2200", nullptr},       {"PD", nullptr},
                        {"kmr-7710", nullptr},         {"", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        std::string family = "unchanged";
        EXPECT_EQ(table.FamilyOf(row.model, &family), row.family != nullptr);
        EXPECT_EQ(family, row.family != nullptr ? row.family : "unchanged");
    }
    EXPECT_EQ(table.ModelsOf("PD").size(), 14u);
    EXPECT_TRUE(table.IsModelInFamily("PD5522R-2", "PD"));
    EXPECT_FALSE(table.IsModelInFamily("KMR-7710", "Digitizer"));
}

TEST(BoolCommandConverter, BothDirections)
{
    const IEnumCommandConverter& converter = GetBoolCommandConverter();
    struct Row {
        const char* text;
        bool found;
        short value;
    };
    // Blanks and tabs around the text are trimmed, but the inside must match exactly, including
    // case and the space after the comma. True is parsed as -1, not 1.
    const Row parsed[] = {{"  1, ON \t", true, -1}, {"0, OFF", true, 0}, {"1,ON", false, 0},
                          {"1, on", false, 0},      {"", false, 0}};
    for (const char* model : {"", "KMR-7710", "NOT-A-MODEL"})
        for (const Row& row : parsed) {
            SCOPED_TRACE(std::string(model) + " / '" + row.text + "'");
            short value = 99;
            EXPECT_EQ(converter.FromCommand(model, row.text, &value), row.found);
            EXPECT_EQ(value, row.found ? row.value : 99);
        }
    std::string command = "unchanged";
    EXPECT_TRUE(converter.ToCommand("", 1, &command));
    EXPECT_EQ(command, "1, ON");
    EXPECT_TRUE(converter.ToCommand("", -1, &command));
    EXPECT_EQ(command, "1, ON");
    EXPECT_TRUE(converter.ToCommand("PD6612", 0, &command));
    EXPECT_EQ(command, "0, OFF");
    // A value of 2 is refused and the text from the previous call stays.
    EXPECT_FALSE(converter.ToCommand("", 2, &command));
    EXPECT_EQ(command, "0, OFF");
    // The longer text, "0, OFF", has 6 characters.
    EXPECT_EQ(converter.GetWidth(), 6);

    EXPECT_EQ(GetEnumCommandConverter("variant_bool"), &converter);
    EXPECT_EQ(GetEnumCommandConverter("HalqDsaDecimationFilterEnum"), nullptr);
}

TEST(ModelBasedMap, ExactModelWinsOverItsFamilyInEitherOrder)
{
    for (const bool familyFirst : {true, false}) {
        SCOPED_TRACE(familyFirst ? "family first" : "model first");
        CModelBasedMap<CEnumCommand<short>> map;
        auto family = std::make_unique<CEnumCommand<short>>("Digitizer", std::vector<CEnumCommandEntry>{{1, {"FAM"}}});
        auto model = std::make_unique<CEnumCommand<short>>("KMR-7730", std::vector<CEnumCommandEntry>{{1, {"ONE"}}});
        // Taken before the moves, which leave the unique_ptrs null.
        const CEnumCommand<short>* familyTable = family.get();
        const CEnumCommand<short>* modelTable = model.get();
        if (familyFirst) {
            map.Add(std::move(family));
            map.Add(std::move(model));
        } else {
            map.Add(std::move(model));
            map.Add(std::move(family));
        }
        // KMR-7730 has its own table, KMR-7720 falls back to Digitizer, and KMR-7710 belongs to
        // Multifunction, which has no table here.
        EXPECT_EQ(map.Find("KMR-7730"), modelTable);
        EXPECT_EQ(map.Find("KMR-7720"), familyTable);
        EXPECT_EQ(map.Find("KMR-7710"), nullptr);
        map.Add(std::make_unique<CEnumCommand<short>>("Nothing", std::vector<CEnumCommandEntry>{}));
        EXPECT_EQ(map.owned().size(), 2u);
    }
}

TEST(EnumCommand, LaterEntriesOverwriteAndWidthIsTheLongestCommand)
{
    std::vector<std::unique_ptr<CEnumCommand<short>>> tables;
    // "A" appears under 1 and 2, so parsing gives the later 2, while "ALPHA" still gives 1. Value
    // 3 has no text and converts successfully to an empty command.
    tables.push_back(std::make_unique<CEnumCommand<short>>(
        "", std::vector<CEnumCommandEntry>{{1, {"A", "ALPHA"}}, {2, {"A"}}, {3, {}}}));
    tables.push_back(std::make_unique<CEnumCommand<short>>("PD", std::vector<CEnumCommandEntry>{{1, {"LONGEST"}}}));
    const CEnumCommandConverter<short> converter(std::move(tables));
    short value = 0;
    EXPECT_TRUE(converter.FromCommand("KMR-7710", "A", &value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(converter.FromCommand("KMR-7710", "ALPHA", &value));
    EXPECT_EQ(value, 1);
    std::string command;
    EXPECT_TRUE(converter.ToCommand("KMR-7710", 3, &command));
    EXPECT_EQ(command, "");
    EXPECT_TRUE(converter.ToCommand("PD5512", 1, &command));
    EXPECT_EQ(command, "LONGEST");
    // Width spans all tables: "LONGEST" has 7 characters although it applies to PD models.
    EXPECT_EQ(converter.GetWidth(), 7);
}

} // namespace
