// The simulator's state file on arbitrary text: a failed load changes nothing, a successful one
// leaves a valid state, and what is saved loads back equal and saves again the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "protocol/uBase20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

// The static local makes FuzzFolder run once per process, at the first call; later inputs write
// over the same files in that folder.
const std::string& Folder() {
    static const std::string Dir = FuzzFolder("simstate");
    return Dir;
}

bool SameHose(const TSimHose& A, const TSimHose& B) {
    return A.Addr == B.Addr && A.Mode == B.Mode && A.Total1 == B.Total1 && A.Total2 == B.Total2 &&
           A.Regs == B.Regs;
}

// What the state file keeps.
bool SameKept(const TSimState& A, const TSimState& B) {
    return A.ID == B.ID && A.SoftVersion == B.SoftVersion && SameHose(A.Hoses[0], B.Hoses[0]) &&
           SameHose(A.Hoses[1], B.Hoses[1]);
}

// Adds what the state file does not keep, so a failed load is also caught when it alters the echo,
// the fault or the request count.
bool SameWhole(const TSimState& A, const TSimState& B) {
    return SameKept(A, B) && A.Echo == B.Echo && A.Fault == B.Fault &&
           A.FaultCount == B.FaultCount && A.Requests == B.Requests;
}

std::string Digits(TFuzzInput& In, size_t Count) {
    std::string S;
    for (size_t i = 0; i < Count; ++i) S += static_cast<char>('0' + In.Byte() % 10);
    return S;
}

// A valid state other than the first, made from the input.
void Vary(TSimulator& Sim, TFuzzInput& In) {
    Sim.WithState([&](TSimState& S) {
        S.ID = In.Number(0xFFFFFFFFu);
        S.SoftVersion = Digits(In, 3);
        S.Echo = In.Byte() & 1;
        S.Requests = In.Byte();
        for (auto& H : S.Hoses) {
            H.Addr = static_cast<uint8_t>(1 + In.Number(254));
            H.Mode = static_cast<uint8_t>(In.Number(9));
            // One length serves both totals, because RequireValid demands that a hose's two totals
            // be equally long.
            const size_t Len = 1 + In.Number(15);
            H.Total1 = Digits(In, Len);
            H.Total2 = Digits(In, Len);
            // Each value keeps its size, so every register stays as wide as it was.
            for (auto& [Code, Value] : H.Regs) Value = Digits(In, Value.size());
            // Has to follow the loop, which has just put a random digit here too: the mode
            // register must repeat Mode, so Mode 7 gives "7".
            H.Regs[kvp::RegMode] = std::string(1, static_cast<char>('0' + H.Mode));
        }
        return 0;
    });
}

void RequireValid(const TSimState& S) {
    Require(S.SoftVersion.size() == 3 && AllDigits(S.SoftVersion));
    for (const auto& H : S.Hoses) {
        Require(H.Addr >= 1 && H.Mode <= 9);
        Require(AllDigits(H.Total1) && H.Total1.size() == H.Total2.size() && AllDigits(H.Total2));
        // The version is no register of a hose, so a loaded state must not hold it here; each
        // other value fills its register's width with digits.
        for (const auto& [Code, Value] : H.Regs)
            Require(Code != kvp::RegVersion &&
                    Value.size() == static_cast<size_t>(RegisterWidth(Code)) && AllDigits(Value));
        // A missing mode register fails as well, since at() throws.
        Require(H.Regs.at(kvp::RegMode) == std::string(1, static_cast<char>('0' + H.Mode)));
    }
}

}  // namespace

// Input: the bytes of the state before the load (see Vary), then the file's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    TSimulator Sim;
    // Vary takes its bytes first and the file gets what remains; with an even first byte the load
    // meets the simulator's initial state.
    if (In.Byte() & 1) Vary(Sim, In);
    const std::string File = Folder() + "/in.txt", Saved = Folder() + "/saved.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadState opens the file.
    std::ofstream(File, std::ios::binary | std::ios::trunc) << In.Rest();

    const TSimState Before = Sim.Snapshot();
    std::string Error;
    if (!Sim.LoadState(File, Error)) {
        Require(!Error.empty());
        Require(SameWhole(Sim.Snapshot(), Before));
        return 0;
    }
    const TSimState Loaded = Sim.Snapshot();
    RequireValid(Loaded);
    // The file does not carry these two, so a successful load must leave them as they were.
    Require(Loaded.Echo == Before.Echo && Loaded.Requests == Before.Requests);

    Require(Sim.SaveState(Saved, Error));
    const std::string Text = FuzzReadFile(Saved);
    // The number given differs from the loaded ID even at 0xFFFFFFFF, where the sum wraps to 0, so
    // the ID compared below must come from the file.
    TSimulator Other(Loaded.ID + 1);
    Require(Other.LoadState(Saved, Error));
    Require(SameKept(Other.Snapshot(), Loaded));
    // This overwrites the file just loaded; Text was read before, so the two saves can still be
    // compared.
    Require(Other.SaveState(Saved, Error));
    Require(FuzzReadFile(Saved) == Text);
    return 0;
}
