// Protocol 2.0: the engine's requests and the reading of their replies' data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/uBaseProtocol.h"
#include "protocol/uCodec20.h"  // the frames: CheckCode, FrameComplete, ExtractData, ...

namespace kv {

// Width of a register's value text by register code (0 = no fixed width).
int32_t RegisterWidth(uint8_t Code);

// The data of a valid reply read as the requests read them; each returns a result code.
[[nodiscard]] int32_t DecodeIdNumber(const TBytes& Data, uint32_t& ID);
[[nodiscard]] int32_t DecodeAddressMode(const TBytes& Data, uint8_t& Addr, uint8_t& Mode);
[[nodiscard]] int32_t DecodeTotals(const TBytes& Data, TBytes& Total1, TBytes& Total2);
// ReadValue: the value after the code byte (after "^" and the code byte with Caret).
TBytes DecodeValue(const TBytes& Data, bool Caret);
// ReadValue's reply as the engine takes it: the value after the code byte, which is not compared
// with the one sent; with Caret the data begin with "^".
[[nodiscard]] int32_t DecodeValueOf(const TBytes& Data, bool Caret, TBytes& Value);
// ReadValues: each code byte's value of its width into the first element of Pars with that code;
// a code no element has, or a value cut short, makes the data malformed.
[[nodiscard]] int32_t DecodeValues(const TBytes& Data, bool Caret, TParList& Pars,
                                   const std::function<int32_t(uint8_t)>& Width);

class TBase20 : public TBaseProtocol {
public:
    explicit TBase20(TExchangeProc Proc);

    // The frames as the engine's members: each is the codec's function of the same name
    // (uCodec20).
    static uint8_t Complement(uint8_t b);
    static TBytes AddressBytes(uint8_t A);
    static TBytes PairEncode(const TBytes& Payload);
    static TBytes BuildFrame(const TBytes& Payload, uint8_t A);
    [[nodiscard]] static bool CheckReply(const TBytes& Reply, int32_t& Code);
    [[nodiscard]] static int32_t DecodeReply(TBytes& Reply);
    // True when every data byte in front of the end marker is followed by its complement; frames
    // of up to five bytes hold no such byte.
    [[nodiscard]] static bool PairsValid(const TBytes& Frame);
    [[nodiscard]] static size_t BrokenPair(const TBytes& Frame);
    [[nodiscard]] static TReplyFault ReplyFault(const TBytes& Reply);
    [[nodiscard]] static int32_t DecodeData(TBytes& Reply);

    [[nodiscard]] int32_t ReplyCode(const TBytes& Reply) override;
    [[nodiscard]] virtual int32_t ValueWidth(uint8_t Code) const;

    // Requests (payloads in uCodec20); each returns a result code.
    [[nodiscard]] int32_t ReadIdNumber(uint32_t& ID) override;
    [[nodiscard]] int32_t ReadAddress(uint32_t ID, uint8_t& Addr, uint8_t& Mode);
    [[nodiscard]] int32_t WriteAddress(uint32_t ID, uint8_t Addr);
    [[nodiscard]] int32_t ReadTotals(uint8_t Addr, TBytes& Total1, TBytes& Total2);
    [[nodiscard]] int32_t ReadValue(uint8_t Addr, uint16_t Code, TBytes& Value);
    [[nodiscard]] int32_t ReadValues(uint8_t Addr, TParList& Pars);
    [[nodiscard]] int32_t WriteValue(uint8_t Addr, uint8_t Code, const TBytes& Value);
    [[nodiscard]] int32_t WriteValues(uint8_t Addr, const TParList& Pars);
};

}  // namespace kv
