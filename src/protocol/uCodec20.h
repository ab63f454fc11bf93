// Protocol 2.0 on the wire, both ways: the byte pairs, the check code, request frames and replies.
// The engine encodes requests and decodes replies; the simulator does the reverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/uCommonUtils.h"

namespace kv {

// Frames. Every payload byte and the address byte travel as a pair: the byte, then its complement.
uint8_t Complement(uint8_t B);             // (NOT B) AND 0x7F
TBytes PairEncode(const TBytes& Payload);  // each byte followed by its complement
// The position of the first data byte in front of the end marker without its complement; npos
// when every pair is sound (frames of up to five bytes hold no pair).
[[nodiscard]] size_t BrokenPair(const TBytes& Frame);
uint8_t CheckCode(const TBytes& S, int32_t Count = -1);  // Count -1 = the whole length
TBytes AddressBytes(uint8_t A);                          // group byte, address byte, complement
// A request frame around Payload for network address A (0 = unaddressed).
TBytes BuildFrame(const TBytes& Payload, uint8_t A);
// A reply data frame around Data, as the device sends it (it opens as an unaddressed request).
TBytes EncodeReply(const TBytes& Data);

// Why a reply is no valid reply for the engine, in the order its checks run.
enum class TReplyFault : uint8_t {
    rfNone,          // a short reply, or a data frame with every pair sound
    rfNoAnswer,      // nothing received
    rfNoShortReply,  // one or two bytes that are no ACK, NAK or CAN
    rfNoEndMarker,   // no end marker in front of the last byte
    rfCheckCode,     // the last byte is not the check code
    rfBrokenPair,    // a data byte not followed by its complement
};

// Replies. FrameComplete is the channel's frame-end test while a reply arrives (Code 1: not yet);
// CheckReply the engine's test of the bytes an exchange returned (Code 3: invalid). Both give
// Code 0 for a data frame and the reply byte for ACK, NAK and CAN.
[[nodiscard]] bool FrameComplete(const TBytes& Data, int32_t& Code);
[[nodiscard]] bool CheckReply(const TBytes& Reply, int32_t& Code);
// Why DecodeData refuses the reply; None when it does not.
[[nodiscard]] TReplyFault ReplyFault(const TBytes& Reply);
// True while the bytes received so far are a valid reply (ReplyFault None) or may still grow
// into one: nothing yet, 0x7F alone or with any second byte, or a data frame opened by 0x7F
// whose pairs are sound so far and that has not gone past its check code. False once no byte
// that may come can make them valid: a single byte that is no ACK, NAK, CAN or 0x7F, a first byte
// other than 0x7F in front of more, a data byte not followed by its complement, a wrong check
// code, bytes after the check code. (Data frames arriving whole need no 0x7F: FrameComplete
// takes them as they are.)
[[nodiscard]] bool ReplyMayComplete(const TBytes& Data);
// The data bytes of a frame: the byte at position 2, then every second one before the end marker
// (one or two bytes are given back as they are).
TBytes ExtractData(const TBytes& Frame);
// CheckReply's code; a data frame's data replace Reply.
[[nodiscard]] int32_t DecodeReply(TBytes& Reply);
// DecodeReply for use of the data: a data frame with a broken pair is invalid (BadAnswer).
[[nodiscard]] int32_t DecodeData(TBytes& Reply);

// The requests of the repertoire, as told apart by their payload.
enum class T20RequestKind : uint8_t {
    rkUnknown,       // a well-formed frame whose payload is no request of the repertoire
    rkReadIdNumber,  // "W1?"
    rkReadAddress,   // "]" + ID field around "000"
    rkWriteAddress,  // "]" + ID field around the new network address
    rkReadTotals,    // "6"
    rkReadValues,    // "N" + code bytes (ReadValue is the request of one code)
    rkWriteValue,    // "O" + code byte + value text
};

// One request: its kind, its network address and the fields that its kind uses.
struct T20Request {
    T20RequestKind Kind = T20RequestKind::rkUnknown;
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

// Requests. The request's payload, and its complete frame.
TBytes EncodePayload(const T20Request& R);
TBytes EncodeRequest(const T20Request& R);

// The request a frame carries; nothing for a frame that is not a well-formed request frame
// (start byte, address, byte pairs with their complements, end marker, check code).
[[nodiscard]] std::optional<T20Request> DecodeRequest(const TBytes& Frame);

}  // namespace kv
