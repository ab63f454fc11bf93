// The natural order of port names on arbitrary names: a strict weak order that sorts, with runs
// of digits compared by their value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/uPortList.h"

using namespace kv;  // the program's names

namespace {

bool Equivalent(const std::string& A, const std::string& B) {
    return !NaturalLess(A, B) && !NaturalLess(B, A);
}

}  // namespace

// Input: two numbers and a prefix, then up to eight names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    const uint32_t N1 = In.Number(0xFFFFFFFFu), N2 = In.Number(0xFFFFFFFFu);
    const std::string Prefix = In.Text(6);
    std::vector<std::string> Names;
    while (!In.Empty() && Names.size() < 8) Names.push_back(In.Text(12));

    // Numbers after the same prefix compare by value, leading zeros aside.
    if (Prefix.empty() || !std::isdigit(static_cast<unsigned char>(Prefix.back()))) {
        const std::string A = Prefix + std::to_string(N1), B = Prefix + std::to_string(N2);
        Require(NaturalLess(A, B) == (N1 < N2));
        Require(Equivalent(A, Prefix + "00" + std::to_string(N1)));
    }
    for (const auto& A : Names) {
        Require(!NaturalLess(A, A));
        for (const auto& B : Names) {
            Require(!(NaturalLess(A, B) && NaturalLess(B, A)));
            for (const auto& C : Names) {
                if (NaturalLess(A, B) && NaturalLess(B, C)) Require(NaturalLess(A, C));
                if (Equivalent(A, B) && Equivalent(B, C)) Require(Equivalent(A, C));
            }
        }
    }
    std::sort(Names.begin(), Names.end(), NaturalLess);
    for (size_t i = 0; i < Names.size(); ++i)
        for (size_t j = i + 1; j < Names.size(); ++j) Require(!NaturalLess(Names[j], Names[i]));
    return 0;
}
