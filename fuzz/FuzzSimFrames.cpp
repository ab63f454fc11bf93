// The pseudo-terminal server's frame assembly: a stream of requests and noise cut into any
// chunks is answered exactly as the whole stream is, and a stream of whole frames exactly as the
// frames one by one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "protocol/uCodec20.h"
#include "sim/uSimPty.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

bool SameState(const TSimState& A, const TSimState& B) {
    for (size_t h = 0; h < 2; ++h)
        if (A.Hoses[h].Addr != B.Hoses[h].Addr || A.Hoses[h].Mode != B.Hoses[h].Mode ||
            A.Hoses[h].Regs != B.Hoses[h].Regs)
            return false;
    return A.Requests == B.Requests;
}

}  // namespace

// Input: pieces (a kind byte: a request of the repertoire or raw bytes), then the chunk sizes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    std::vector<TBytes> Frames;
    TBytes Stream;
    bool OnlyFrames = true;
    for (size_t Pieces = In.Number(12); Pieces > 0 && !In.Empty(); --Pieces) {
        const uint8_t Kind = In.Byte();
        if (Kind & 1) {
            T20Request R;
            R.Kind = static_cast<T20RequestKind>(1 + (Kind >> 1) % 6);
            R.Addr = static_cast<uint8_t>(In.Byte() % 4);
            R.ID = 12345 + In.Number(2);
            R.NewAddr = static_cast<uint16_t>(1 + In.Number(3));
            R.Caret = false;
            R.Codes = {static_cast<uint8_t>(48 + In.Number(30))};
            R.Code = static_cast<uint8_t>(48 + In.Number(30));
            for (size_t n = 1 + In.Number(2); n > 0; --n)
                R.Value += static_cast<char>('0' + In.Number(9));
            Frames.push_back(EncodeRequest(R));
            Stream += Frames.back();
        } else {
            OnlyFrames = false;
            Stream += In.Text(24);
        }
    }
    // Whole: the stream at once.
    TSimulator Whole;
    TBytes WholeIn = Stream;
    const TBytes WholeOut = AnswerFrames(Whole, WholeIn);
    // Cut: the same stream in chunks of the sizes that follow (at least one byte each).
    TSimulator Cut;
    TBytes CutIn, CutOut;
    for (size_t Pos = 0; Pos < Stream.size();) {
        const size_t N = std::min<size_t>(1 + In.Number(15), Stream.size() - Pos);
        CutIn += Stream.substr(Pos, N);
        Pos += N;
        CutOut += AnswerFrames(Cut, CutIn);
    }
    Require(CutOut == WholeOut && CutIn == WholeIn);
    Require(SameState(Cut.Snapshot(), Whole.Snapshot()));
    if (OnlyFrames) {
        TSimulator One;
        TBytes Expected;
        for (const auto& F : Frames) Expected += One.Answer(F);
        // (What stays gathered may be a frame's last bytes that could begin another: a check
        // code of 7F; the next frame is still found behind it.)
        Require(WholeOut == Expected);
        Require(SameState(One.Snapshot(), Whole.Snapshot()));
    }
    return 0;
}
