// The protocol engine's base class, its exception class and register values.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/uCommonUtils.h"

namespace kv {

// The protocol exception: raised only by kvrRegField for a value that is not a register.
class EkvrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TVariant RegisterValue(uint16_t Code);
bool IsRegister(const TVariant& V);
int32_t kvrRegField(const TVariant& V, int32_t Field);  // throws EkvrError
int32_t ParCode(const TPar& Par);
void InitPar(TPar& Par, uint16_t Code, const TBytes& Text, const std::string& Name);

// The channel's exchange: 0 = the exchange ran (the answer may be empty or incomplete),
// 4 or 5 = channel failure.
using TExchangeProc = std::function<int32_t(const TBytes& Request, TBytes& Answer)>;

class TBaseProtocol {
public:
    explicit TBaseProtocol(TExchangeProc Proc);
    virtual ~TBaseProtocol();
    [[nodiscard]] virtual int32_t ReadIdNumber(uint32_t& ID) = 0;
    [[nodiscard]] virtual int32_t ReplyCode(const TBytes& Reply) = 0;

    TExchangeProc ExchangeProc;
};

}  // namespace kv
