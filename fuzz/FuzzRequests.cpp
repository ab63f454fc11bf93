// Every read request on arbitrary replies: no crash, only the result codes they may give, and no
// value from a failed read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "protocol/u2_0.h"
#include "protocol/uProtocolConst.h"

using namespace kv;  // the program's names

// Input: one byte of flags, up to eight register codes (ended by 0), then the reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    const uint8_t flags = Data[0];
    size_t i = 1;
    TParList pars;
    while (i < Size && Data[i] != 0 && pars.size() < 8) {
        TPar p;
        InitPar(p, Data[i], "", "");
        pars.push_back(p);
        ++i;
    }
    if (i < Size) ++i;
    const TBytes tail(reinterpret_cast<const char*>(Data) + i, Size - i);
    // Bit 0: send the tail as the data of a valid frame rather than as raw bytes.
    const TBytes answer = (flags & 1) ? TBase20::BuildFrame(tail, 0) : tail;
    const int32_t channel = (flags & 2) ? kvr::Exception : kvr::Ok;

    int exchanges = 0;
    T20 engine([&](const TBytes&, TBytes& Answer) -> int32_t {
        ++exchanges;
        Answer = answer;
        return channel;
    });
    const auto readCode = [&](int32_t rc, std::initializer_list<int32_t> extra) {
        Require(OneOf(rc, {kvr::Ok, kvr::NoAnswer, kvr::BadAnswer, kvr::Exception, kvr::Ack,
                           kvr::Nak, kvr::Can}) ||
                OneOf(rc, extra));
        if (channel != kvr::Ok) Require(rc == channel);
    };

    uint32_t id = 0;
    readCode(engine.ReadIdNumber(id), {});
    uint8_t addr = 0, mode = 0;
    int32_t rc = engine.ReadAddress(id, addr, mode);
    readCode(rc, {});
    if (rc == kvr::Ok) Require(mode <= 9);
    TBytes t1, t2;
    rc = engine.ReadTotals(addr, t1, t2);
    readCode(rc, {kvr::ParseError});
    if (rc != kvr::Ok) Require(t1.empty() && t2.empty());
    TBytes value;
    rc = engine.ReadValue(
        addr, pars.empty() ? kvp::RegVersion : static_cast<uint16_t>(ParCode(pars[0])), value);
    readCode(rc, {kvr::ParseError});  // a reply of another register is malformed
    if (rc != kvr::Ok) Require(value.empty());

    if (!pars.empty()) {
        exchanges = 0;
        rc = engine.ReadValues(addr, pars);
        readCode(rc, {kvr::ParseError});
        Require(exchanges <= static_cast<int>(2 * pars.size() + 1));
        if (rc == kvr::Ok) {
            for (const auto& p : pars) {
                const int32_t w = engine.ValueWidth(static_cast<uint8_t>(ParCode(p)));
                if (w > 0 && !p.Text.empty()) Require(p.Text.size() == static_cast<size_t>(w));
            }
        }
    }
    rc = engine.WriteValues(addr, pars);
    Require(
        OneOf(rc, {kvr::Ok, kvr::NoAnswer, kvr::BadAnswer, kvr::Exception, kvr::Nak, kvr::Can}));
    return 0;
}
