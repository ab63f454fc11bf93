// Register values, parameter records and the value-width table.
#include <gtest/gtest.h>

#include <map>

#include "protocol/u2_0.h"
#include "protocol/uBaseProtocol.h"
#include "protocol/uProtocolConst.h"

using namespace kv;  // the program's names

namespace {

// The kind held by the variant decides, not its content: an empty int32 list still counts as a
// register, while 70.0 and "70" do not.
TEST(Values, RegisterValueIsRegisterByKind) {
    EXPECT_TRUE(IsRegister(RegisterValue(70)));
    EXPECT_TRUE(IsRegister(TVariant(std::vector<int32_t>{})));
    EXPECT_FALSE(IsRegister(TVariant()));
    EXPECT_FALSE(IsRegister(TVariant(70.0)));
    EXPECT_FALSE(IsRegister(TVariant(std::string("70"))));
    EXPECT_FALSE(IsRegister(TVariant(std::vector<double>{70.0})));
    // 65535 has to stay positive in the list, because kvrRegField reads a negative element as a
    // run of fields.
    EXPECT_EQ(std::get<std::vector<int32_t>>(RegisterValue(65535)), std::vector<int32_t>{65535});
}

TEST(Values, KvrRegFieldRaisesForNonRegisters) {
    const TVariant others[] = {TVariant(), TVariant(1.0), TVariant(std::string("x")),
                               TVariant(std::vector<double>{64.0})};
    for (const auto& v : others) {
        try {
            kvrRegField(v, 0);
            // Reaching the next line means nothing was thrown; that failure is not fatal, so the
            // remaining kinds are still tried.
            ADD_FAILURE() << "no exception for kind " << v.index();
        } catch (const EkvrError& e) {
            // The text is compared byte for byte, so this file's encoding must match that of the
            // message.
            EXPECT_STREQ(e.what(), "kvrRegField вызвана для не регистра");
        }
    }
}

TEST(Values, KvrRegFieldWalksFields) {
    const TVariant r70 = RegisterValue(70);
    EXPECT_EQ(kvrRegField(r70, 0), 70);
    EXPECT_EQ(kvrRegField(r70, 1), 1);
    EXPECT_EQ(kvrRegField(r70, 3), 1);

    // A negative element -n stands for n fields that read 1: -2 covers fields 2 and 3, so 9 is
    // field 4, and field 5, past the end, reads 1 too.
    const TVariant r = std::vector<int32_t>{64, 5, -2, 9};
    const int32_t expected[] = {64, 5, 1, 1, 9, 1};
    for (int32_t f = 0; f < 6; ++f) EXPECT_EQ(kvrRegField(r, f), expected[f]) << f;

    // A negative element of the lowest value must not overflow the count.
    const TVariant big = std::vector<int32_t>{1, INT32_MIN, 7};
    EXPECT_EQ(kvrRegField(big, 1), 1);
    // The run covers 2147483648 fields from field 1, so even field 2147483647 lies inside it and
    // the 7 is not reached.
    EXPECT_EQ(kvrRegField(big, INT32_MAX), 1);
}

TEST(Values, ParCodeAndInitPar) {
    TPar p;
    EXPECT_EQ(ParCode(p), 0);  // never initialised
    p.Reg = std::string("64");
    EXPECT_EQ(ParCode(p), 0);
    p.Reg = std::vector<int32_t>{};  // a register kind without a code
    EXPECT_EQ(ParCode(p), 0);

    InitPar(p, kvp::RegPriceFormat, "6", "Яркость");
    EXPECT_TRUE(IsRegister(p.Reg));
    EXPECT_EQ(ParCode(p), 70);
    EXPECT_EQ(p.Text, "6");
    EXPECT_EQ(p.Name, "Яркость");
    // Reusing the record replaces its code and text; 300 also shows that the code is not cut to a
    // byte, which would give 44.
    InitPar(p, 300, "", "");
    EXPECT_EQ(ParCode(p), 300);
    EXPECT_EQ(p.Text, "");
}

TEST(Values, WidthTable) {
    const std::map<int, std::vector<int>> table = {
        {1, {48, 49, 50, 51, 54, 56,  62,  64,  70,  78,  79,  83,
             93, 94, 95, 98, 99, 118, 120, 132, 134, 135, 136, 138}},
        {2, {55, 60, 61, 63, 69, 81, 87, 90, 91, 96, 97, 102, 119, 137, 139}},
        {3, {52, 53, 57, 58, 59, 67, 68, 71, 80, 82, 84, 85, 86, 88, 89, 133}},
        {4, {74, 126}},
        {5, {66, 75, 76, 77, 101, 121, 122}},
        {6, {72, 128, 131}},
        {7, {127, 129, 130}},
        {8, {73, 92}},
        {12, {123}},
        {13, {100}},
        {14, {125}},
        {15, {124}},
    };
    // Codes missing from the table stay 0, so the loop below also checks that they have no fixed
    // width.
    int expected[256] = {};
    for (const auto& [width, codes] : table)
        for (int c : codes) expected[c] = width;
    T20 engine(nullptr);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(RegisterWidth(static_cast<uint8_t>(c)), expected[c]) << c;
        EXPECT_EQ(engine.ValueWidth(static_cast<uint8_t>(c)), expected[c]) << c;
    }
    EXPECT_EQ(RegisterWidth(65), 0);
    EXPECT_EQ(RegisterWidth(64), 1);
    EXPECT_EQ(RegisterWidth(66), 5);
}

}  // namespace
