// Protocol 2.0 requests as values: the engine encodes them, the simulator decodes them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/uCommonUtils.h"

namespace kv {

// The requests of the repertoire, as told apart by their payload.
enum class T20RequestKind : uint8_t {
    Unknown,       // a well-formed frame whose payload is no request of the repertoire
    ReadIdNumber,  // "W1?"
    ReadAddress,   // "]" + ID field around "000"
    WriteAddress,  // "]" + ID field around the new network address
    ReadTotals,    // "6"
    ReadValues,    // "N" + code bytes (ReadValue is the request of one code)
    WriteValue,    // "O" + code byte + value text
};

// One request: its kind, its network address and the fields that its kind uses.
struct T20Request {
    T20RequestKind Kind = T20RequestKind::Unknown;
    uint8_t Addr = 0;              // network address; 0 = unaddressed
    uint32_t ID = 0;               // ReadAddress, WriteAddress
    uint16_t NewAddr = 0;          // WriteAddress: the three-digit number, 1-999
    bool Caret = false;            // ReadValues, WriteValue: "^" sent, codes travel as code - 46
    std::vector<uint8_t> Codes{};  // ReadValues: the registers asked for, in order
    uint8_t Code = 0;              // WriteValue: the register written
    TBytes Value{};                // WriteValue: the value text; Unknown: the whole payload

    bool operator==(const T20Request&) const = default;
};

// A register code as it travels in a payload: code - 46 in caret mode, else the code itself.
char CodeByte(uint8_t Code, bool Caret);

// True when a single-register request for Code needs the caret (codes from 94 up).
bool NeedsCaret(uint8_t Code);

// The request's payload, and its complete frame.
TBytes EncodePayload(const T20Request& R);
TBytes EncodeRequest(const T20Request& R);

// The request a frame carries; nothing for a frame that is not a well-formed request frame
// (start byte, address, byte pairs with their complements, end marker, check code).
[[nodiscard]] std::optional<T20Request> DecodeRequest(const TBytes& Frame);

}  // namespace kv
