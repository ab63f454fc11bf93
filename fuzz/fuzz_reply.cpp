// Reply checks and data extraction on arbitrary bytes, with the relations that must hold between
// them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzCheck.h"
#include "protocol/uBase20.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TBytes bytes(reinterpret_cast<const char*>(Data), Size);

    int32_t complete = -100;
    const bool isComplete = FrameComplete(bytes, complete);
    Require(OneOf(complete, {0, 1, 2, 6, 21, 24}));
    Require(isComplete == OneOf(complete, {0, 6, 21, 24}));

    int32_t valid = -100;
    const bool isValid = TBase20::CheckReply(bytes, valid);
    Require(OneOf(valid, {0, 2, 3, 6, 21, 24}));
    Require(isValid == OneOf(valid, {0, 6, 21, 24}));
    // What the channel takes as complete the engine accepts, with the same code.
    if (isComplete) Require(isValid && valid == complete);

    TBytes decoded = bytes;
    Require(TBase20::DecodeReply(decoded) == valid);
    Require(decoded == (valid == 0 ? ExtractData(bytes) : bytes));

    const TBytes data = ExtractData(bytes);
    Require(Size < 3 ? data == bytes : data.size() == 1 + (Size >= 8 ? (Size - 8) / 2 + 1 : 0));

    // A frame built around the bytes as payload is valid and gives them back.
    if (Size > 0) {
        const uint8_t addr = Data[0];
        const TBytes payload = bytes.substr(1);
        const TBytes frame = TBase20::BuildFrame(payload, addr);
        int32_t code = -100;
        Require(TBase20::CheckReply(frame, code) && code == 0);
        const TBytes back = ExtractData(frame);
        if (addr == 0) {
            Require(payload.empty() ? back == "\x03" : back == payload);
        } else {
            Require(back.size() == payload.size() + 1 && back.substr(1) == payload);
        }
    }
    return 0;
}
