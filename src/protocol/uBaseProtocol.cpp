// Register values and the engine's base class.
#include "protocol/uBaseProtocol.h"

#include <utility>

namespace kv {

// Holds a register as an int32 vector, code first and packed fields after it, which kvrRegField
// unpacks and ParCode reads for the code alone.
TVariant RegisterValue(uint16_t Code) {
    return std::vector<int32_t>{static_cast<int32_t>(Code)};
}

bool IsRegister(const TVariant& V) {
    return std::holds_alternative<std::vector<int32_t>>(V);
}

int32_t kvrRegField(const TVariant& V, int32_t Field) {
    if (!IsRegister(V)) throw EkvrError("kvrRegField вызвана для не регистра");
    const auto& a = std::get<std::vector<int32_t>>(V);
    if (Field == 0) return a.empty() ? 0 : a[0];
    // A negative element -n stands for n fields of 1: in {5, 3, -2, 7} field 1 is 3, fields 2 and
    // 3 are 1, field 4 is 7, and later ones default to 1.
    int64_t count = 0;
    for (size_t i = 1; i < a.size(); ++i) {
        const int32_t e = a[i];
        if (e >= 0) {
            ++count;
            if (count == Field) return e;
        } else {
            count -= static_cast<int64_t>(e);
            if (count >= Field) return 1;
        }
    }
    return 1;
}

// Tests the type first, so a non-register gives 0 instead of an exception.
int32_t ParCode(const TPar& Par) {
    return IsRegister(Par.Reg) ? kvrRegField(Par.Reg, 0) : 0;
}

void InitPar(TPar& Par, uint16_t Code, const TBytes& Text, const std::string& Name) {
    Par.Reg = RegisterValue(Code);
    Par.Text = Text;
    Par.Name = Name;
}

TBaseProtocol::TBaseProtocol(TExchangeProc Proc) : ExchangeProc(std::move(Proc)) {}

TBaseProtocol::~TBaseProtocol() = default;

}  // namespace kv
