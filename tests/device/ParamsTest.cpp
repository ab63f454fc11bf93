// Parameter descriptors: display texts, stored values, list definitions and value widths.
#include <gtest/gtest.h>

#include <memory>

#include "device/uParams.h"

using namespace kv;  // the program's names

namespace {

// An engine that gives every code the same width, to show that the descriptor asks its engine.
class TFixedWidthEngine : public T20 {
public:
    // These tests send nothing, so the base engine gets no exchange procedure.
    explicit TFixedWidthEngine(int32_t Width) : T20(nullptr), Width(Width) {}
    // The code is ignored: codes 52 and 64 in the list below both get Width.
    int32_t ValueWidth(uint8_t) const override { return Width; }
    int32_t Width;
};

// The device's own descriptor list, without a device around it.
class DeviceDescriptors : public ::testing::Test {
protected:
    // A null exchange procedure is enough, because the descriptors already exist once TDev is
    // constructed, before any traffic.
    DeviceDescriptors() : Dev(nullptr) {}
    // Dereferences without a check, so i must be 0 or 1; Param gives null for other positions.
    const TParam& P(int32_t i) const { return *Dev.Params->Param(i); }
    TDev Dev;
};

struct TShown {
    int32_t Index;
    TBytes Stored;
    std::string Shown;
};

TEST_F(DeviceDescriptors, AreTheTwoListsInOrder) {
    ASSERT_EQ(Dev.Params->Count(), 2);
    EXPECT_EQ(P(0).Code, 64);
    EXPECT_EQ(P(0).Name, "Количество табло на сторону");
    EXPECT_EQ(P(1).Code, 70);
    EXPECT_EQ(P(1).Name, "Формат отображения суммы к оплате и цены");
    // Both entries must be list descriptors and point back at the list that holds them, the link
    // through which a descriptor can reach an engine.
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_NE(dynamic_cast<const TLstParam*>(&P(i)), nullptr);
        EXPECT_EQ(P(i).Owner, Dev.Params.get());
    }
    EXPECT_EQ(Dev.Params->Engine, Dev.Protocol.get());
    EXPECT_EQ(Dev.Params->Param(2), nullptr);
    EXPECT_EQ(Dev.Params->Param(-1), nullptr);
}

TEST_F(DeviceDescriptors, ShowStoredValues) {
    // A value that no item names is wrapped as RAW(...), whether it is a number or not. An empty
    // value becomes "---", and "недоступно" passes through unchanged.
    const TShown Cases[] = {
        {0, "0", "отключено"},
        {0, "1", "1 табло"},
        {0, "2", "2 табло"},
        {0, "3", "RAW(3)"},
        {0, "x", "RAW(x)"},
        {0, "", "---"},
        {0, "недоступно", "недоступно"},
        {1, "6", "сумма 5/1, цена 2/2"},
        {1, "7", "сумма 4/2, цена 2/2"},
        {1, "0", "RAW(0)"},
        {1, "06", "сумма 5/1, цена 2/2"},  // read as a number
        {1, "-1", "RAW(-1)"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(P(C.Index).ValueToText(C.Stored), C.Shown) << C.Index << " '" << C.Stored << "'";
}

struct TEntered {
    int32_t Index;
    std::string Text;
    bool Ok;
    TBytes Value;
};

TEST_F(DeviceDescriptors, TakeEnteredTextsIgnoringLetterCase) {
    // Only letter case is forgiven: the trailing space in "1 табло " makes it another text.
    // "RAW(3)", which ValueToText can show, is not taken back.
    const TEntered Cases[] = {
        {0, "1 табло", true, "1"},
        {0, "отключено", true, "0"},
        {0, "ОТКЛЮЧЕНО", true, "0"},  // Cyrillic letters fold too
        {0, "2 ТаБлО", true, "2"},
        {1, "сумма 4/2, цена 2/2", true, "7"},
        {1, "СУММА 5/1, ЦЕНА 2/2", true, "6"},
        {0, "RAW(3)", false, ""},
        {0, "", false, ""},
        {0, "1 табло ", false, ""},
        {1, "6", false, ""},  // the stored form is not a display text
    };
    for (const auto& C : Cases) {
        // The preset text shows that a refusal also empties the output: "6" on descriptor 1
        // returns false and leaves "", not "leftover".
        TBytes Value = "leftover";
        EXPECT_EQ(P(C.Index).TextToValue(C.Text, Value), C.Ok) << C.Text;
        EXPECT_EQ(Value, C.Value) << C.Text;
    }
}

TEST(LstParam, DefineUsesPositionsUnlessEveryTextHasAValue) {
    TLstParam L;
    EXPECT_EQ(L.Code, 0);
    EXPECT_TRUE(L.Name.empty());
    EXPECT_TRUE(L.Items.empty());

    // Three texts but only two values, so the values are dropped as a whole and the positions 0, 1
    // and 2 are used; 5 and 9 appear nowhere.
    TLstParam& Same = L.Define(64, "a", {"x", "y", "z"}, {5, 9});
    EXPECT_EQ(&Same, &L);
    ASSERT_EQ(L.Items.size(), 3u);
    EXPECT_EQ(L.Items[0], std::make_pair(std::string("x"), 0));
    EXPECT_EQ(L.Items[1], std::make_pair(std::string("y"), 1));
    EXPECT_EQ(L.Items[2], std::make_pair(std::string("z"), 2));

    // The counts match here, so 6 and 7 are kept instead of positions. Code and name are replaced
    // along with the items.
    L.Define(70, "b", {"p", "q"}, {6, 7});
    EXPECT_EQ(L.Code, 70);
    EXPECT_EQ(L.Name, "b");
    ASSERT_EQ(L.Items.size(), 2u);  // the earlier items are gone
    EXPECT_EQ(L.Items[0].second, 6);
    EXPECT_EQ(L.Items[1].second, 7);

    L.Define(64, "c", {"only"});
    ASSERT_EQ(L.Items.size(), 1u);
    EXPECT_EQ(L.Items[0], std::make_pair(std::string("only"), 0));
}

TEST(LstParam, FirstMatchingItemWins) {
    TLstParam L;
    // Value 1 has two texts, and "One" matches both "one" and "ONE" once case is ignored. The
    // search runs from the front, so 1 shows "one" and "One" gives 1, not 2.
    L.Define(64, "a", {"one", "uno", "ONE"}, {1, 1, 2});
    EXPECT_EQ(L.ValueToText("1"), "one");
    TBytes V;
    EXPECT_TRUE(L.TextToValue("One", V));
    EXPECT_EQ(V, "1");
}

// A descriptor in a list whose engine gives a width of three characters.
class PlainWidth3 : public ::testing::Test {
protected:
    PlainWidth3() : Engine(3) {
        List.Engine = &Engine;
        auto Plain = std::make_unique<TParam>();
        Plain->Init(52, "plain");
        // AddParam takes ownership and returns the position, which the tests below pass to Param.
        EXPECT_EQ(List.AddParam(std::move(Plain)), 0);
        auto Listed = std::make_unique<TLstParam>();
        Listed->Define(64, "listed", {"a", "b"});
        EXPECT_EQ(List.AddParam(std::move(Listed)), 1);
    }
    // Declared before List so that it is destroyed after it: List holds only a pointer to the
    // engine.
    TFixedWidthEngine Engine;
    TParams List;
};

TEST_F(PlainWidth3, PadsTextsToTheEnginesWidthAndNeverCuts) {
    const TParam& Plain = *List.Param(0);
    EXPECT_EQ(Plain.Owner, &List);
    // Zeros go on the left up to three characters, so "7" gives "007" and an empty text "000". A
    // plain descriptor accepts non-digits too.
    const std::pair<std::string, TBytes> Cases[] = {
        {"7", "007"}, {"1234", "1234"}, {"", "000"}, {"42", "042"}, {"abc", "abc"}};
    for (const auto& [Text, Value] : Cases) {
        TBytes V = "leftover";
        EXPECT_TRUE(Plain.TextToValue(Text, V)) << Text;
        EXPECT_EQ(V, Value) << Text;
    }
    TBytes V;
    // A list descriptor pads its item's number: "B" matches "b" at position 1, stored as "001".
    EXPECT_TRUE(List.Param(1)->TextToValue("B", V));
    EXPECT_EQ(V, "001");
}

TEST_F(PlainWidth3, ShowsStoredValuesWithoutLeadingZeros) {
    const TParam& Plain = *List.Param(0);
    // A zero is dropped only while another digit follows it, so "0000" keeps its last one and
    // "00.5" the one before the point.
    const std::pair<TBytes, std::string> Cases[] = {
        {"0000", "0"}, {"007", "7"}, {"00.5", "0.5"}, {"", "---"}, {"недоступно", "недоступно"}};
    for (const auto& [Stored, Shown] : Cases) EXPECT_EQ(Plain.ValueToText(Stored), Shown) << Stored;
}

TEST(Param, OutsideAListTakesTheProtocolsWidth) {
    // With no owner there is no engine to ask, yet "5" must still be padded to the three
    // characters of code 67.
    TParam P;
    EXPECT_EQ(&P.Init(67, "version"), &P);
    TBytes V;
    EXPECT_TRUE(P.TextToValue("5", V));
    EXPECT_EQ(V, "005");
}

}  // namespace
