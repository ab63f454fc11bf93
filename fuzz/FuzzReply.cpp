// Reply checks, data extraction and request decoding on arbitrary bytes, with the relations that
// must hold between them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "protocol/uBase20.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"

using namespace kv;  // the program's names

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TBytes bytes(reinterpret_cast<const char*>(Data), Size);

    int32_t complete = -100;
    const bool isComplete = FrameComplete(bytes, complete);
    Require(OneOf(complete, {kvr::Ok, kvr::CrcError, kvr::NoAnswer, kvr::Ack, kvr::Nak, kvr::Can}));
    Require(isComplete == OneOf(complete, {kvr::Ok, kvr::Ack, kvr::Nak, kvr::Can}));

    int32_t valid = -100;
    const bool isValid = TBase20::CheckReply(bytes, valid);
    Require(OneOf(valid, {kvr::Ok, kvr::NoAnswer, kvr::BadAnswer, kvr::Ack, kvr::Nak, kvr::Can}));
    Require(isValid == OneOf(valid, {kvr::Ok, kvr::Ack, kvr::Nak, kvr::Can}));
    // What the channel takes as complete the engine accepts, with the same code.
    if (isComplete) Require(isValid && valid == complete);

    TBytes decoded = bytes;
    Require(TBase20::DecodeReply(decoded) == valid);
    Require(decoded == (valid == kvr::Ok ? ExtractData(bytes) : bytes));

    const TBytes data = ExtractData(bytes);
    Require(Size < 3 ? data == bytes : data.size() == 1 + (Size >= 8 ? (Size - 8) / 2 + 1 : 0));

    // A frame built around the bytes as payload is valid and gives them back.
    if (Size > 0) {
        const uint8_t addr = Data[0];
        const TBytes payload = bytes.substr(1);
        const TBytes frame = TBase20::BuildFrame(payload, addr);
        int32_t code = -100;
        Require(TBase20::CheckReply(frame, code) && code == kvr::Ok);
        const TBytes back = ExtractData(frame);
        if (addr == 0) {
            Require(payload.empty() ? back == TBytes(1, kvp::FrameEnd) : back == payload);
        } else {
            Require(back.size() == payload.size() + 1 && back.substr(1) == payload);
        }
    }
    // The same bytes as a request: what decodes encodes back unchanged.
    if (const auto request = DecodeRequest(bytes)) Require(EncodeRequest(*request) == bytes);
    return 0;
}
