// The natural order of port names.
#include <gtest/gtest.h>

#include "platform/uPortList.h"

using namespace kv;  // the program's names

namespace {

TEST(PortListTest, NaturalOrderComparesNumbersByValue) {
    struct TCase {
        const char* A;
        const char* B;
        bool Less;
    };
    const TCase Cases[] = {
        {"ttyS2", "ttyS10", true},   {"ttyS10", "ttyS2", false}, {"COM9", "COM10", true},
        {"ttyS10", "ttyUSB0", true}, {"ttyS1", "ttyS1", false},  {"ttyUSB0", "ttyUSB1", true},
        {"ttyS", "ttyS0", true},     {"ttyS0", "ttyS", false},   {"ttyS007", "ttyS10", true},
        {"ttyACM0", "ttyS0", true},  {"COM2", "COM10", true},    {"a99b", "a100a", true},
    };
    for (const auto& C : Cases) EXPECT_EQ(NaturalLess(C.A, C.B), C.Less) << C.A << " " << C.B;
}

}  // namespace
