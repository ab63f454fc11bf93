// Protocol 2.0 vocabulary shared by the engine, the channel, the device model and the simulator.
#pragma once

#include <cstdint>

#include "common/uCommonUtils.h"

namespace kv {

namespace kvp {

// Frame bytes.
inline constexpr uint8_t FrameStart = 0x7F;   // first byte of a request; prefix of a short reply
inline constexpr uint8_t Unaddressed = 0x02;  // start of an unaddressed request; group of 1-15
inline constexpr uint8_t FrameEnd = 0x03;     // the end marker is two of them, then the check code
inline const TBytes EndMarker = "\x03\x03";
inline constexpr uint8_t ComplementMask = 0x7F;  // a complement is (NOT b) AND this
inline constexpr uint8_t CheckCodeBits = 0x40;   // ORed into every check code

// Short replies; their byte values are also their result codes.
inline constexpr uint8_t Ack = 0x06;  // the command was accepted
inline constexpr uint8_t Nak = 0x15;  // the command cannot be executed
inline constexpr uint8_t Can = 0x18;  // the data were not accepted
static_assert(Ack == kvr::Ack && Nak == kvr::Nak && Can == kvr::Can);

// Network-address coding: fifteen addresses to a group byte, address bytes 0x21-0x2F.
inline constexpr uint8_t AddressesPerGroup = 15;
inline constexpr uint8_t AddressByteBase = 0x20;
inline constexpr uint8_t AddressByteFirst = 0x21;
inline constexpr uint8_t AddressByteLast = 0x2F;
inline constexpr uint8_t GroupOffset = 6;  // group byte = A div 15 + 6 (+ 5 for multiples of 15)

// Request letters.
inline const TBytes ReadIdNumber = "W1?";
inline constexpr char IdCommand = ']';  // ReadAddress and WriteAddress
inline constexpr char ReadTotals = '6';
inline constexpr char ReadCommand = 'N';   // ReadValue and ReadValues
inline constexpr char WriteCommand = 'O';  // WriteValue
inline constexpr char Caret = '^';         // in front of codes from CaretFrom up

// Code bytes: from CaretFrom up a code travels as "^" + (code - CaretShift).
inline constexpr uint8_t CaretFrom = 94;
inline constexpr uint8_t CaretShift = 46;

// ID field: below IdSplitFrom five digits; from there ten digits split around the number.
inline constexpr uint32_t IdSplitFrom = 100000;
inline constexpr int32_t IdShortDigits = 5;
inline constexpr int32_t IdLongDigits = 10;
inline constexpr int32_t NumberDigits = 3;  // the network address in the ID requests

// ReadValues: reply bytes per request (each register costs 2 x width + 2).
inline constexpr int32_t BatchBudget = 95;
inline constexpr int32_t CaretBatchBudget = 93;

// Register codes.
inline constexpr uint8_t RegMode = 50;         // the hose's mode: 0 switched off, 1 on
inline constexpr uint8_t RegDisplays = 64;     // display boards per side
inline constexpr uint8_t RegVersion = 67;      // the software version, read-only
inline constexpr uint8_t RegPriceFormat = 70;  // display format of amount and price

}  // namespace kvp

}  // namespace kv
