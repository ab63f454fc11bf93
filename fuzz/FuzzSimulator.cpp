// The simulator's request parser and Answer on arbitrary frames, and the engine against the
// simulator: every reply is valid and complete, a NAK or silence changes nothing, only an
// acknowledged write changes the device, and every value read equals the value held.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "protocol/u2_0.h"
#include "protocol/uCodec20.h"
#include "protocol/uProtocolConst.h"
#include "sim/uSimulator.h"

using namespace kv;  // the program's names

namespace {

// Compares only what the device holds. The request count, echo and fault are left out, since they
// may change with a request that writes nothing.
bool SameHoses(const TSimState& A, const TSimState& B) {
    for (size_t h = 0; h < 2; ++h) {
        const TSimHose &X = A.Hoses[h], &Y = B.Hoses[h];
        if (X.Addr != Y.Addr || X.Mode != Y.Mode || X.Total1 != Y.Total1 || X.Total2 != Y.Total2 ||
            X.Regs != Y.Regs)
            return false;
    }
    return A.ID == B.ID && A.SoftVersion == B.SoftVersion;
}

// The hose a request for Addr reaches (the first with that address), -1 for none.
int HoseAt(const TSimState& S, uint8_t Addr) {
    // Address 0 stands for a request without an address, so it reaches no hose, whatever the hoses
    // hold.
    if (Addr == 0) return -1;
    for (int h = 0; h < 2; ++h)
        if (S.Hoses[static_cast<size_t>(h)].Addr == Addr) return h;
    return -1;
}

// The hoses answer to consecutive IDs: with S.ID 12345, 12345 gives hose 0 and 12346 gives hose 1.
// The sum is unsigned, so after 0xFFFFFFFF the second hose has ID 0.
int HoseWithId(const TSimState& S, uint32_t ID) {
    for (uint32_t h = 0; h < 2; ++h)
        if (ID == S.ID + h) return static_cast<int>(h);
    return -1;
}

// A refusing fault applies to the next reply.
bool Refusing(const TSimState& S) {
    return (S.Fault == TSimFault::sfNak || S.Fault == TSimFault::sfSilence) && S.FaultCount != 0;
}

// A counter as read ("123.45") against the digits held ("00012345"): the same number.
bool SameCounter(const TBytes& Read, const TBytes& Held) {
    TBytes Digits;
    for (const char C : Read)
        if (C != '.') Digits += C;
    // Drops leading zeros, so "12345" and "00012345" both become "12345". For all zeros the search
    // gives npos, and min() turns that into the size: substr then returns an empty text instead of
    // throwing.
    const auto Strip = [](const TBytes& S) {
        return S.substr(std::min(S.find_first_not_of('0'), S.size()));
    };
    return Read.find('.') == Read.size() - 3 && Strip(Digits) == Strip(Held);
}

class THarness {
public:
    // The channel hands each request straight to Sim and always reports Ok, so silence reaches the
    // engine as an empty answer and NoAnswer is the engine's own verdict. The lambda holds this,
    // so a copied or moved harness would still talk to the old object's simulator.
    explicit THarness(TFuzzInput& In)
        : In(In), Engine([this](const TBytes& Request, TBytes& Answer) {
              Answer = Sim.Answer(Request);
              return kvr::Ok;
          }) {}

    void Step() {
        const TSimState S = Sim.Snapshot();
        switch (In.Byte() % 10) {
            case 0:
                Raw(In.Text(48));
                break;
            case 1:
                Raw(EncodeRequest(MakeRequest()));
                break;
            case 2:
                ReadId(S);
                break;
            case 3:
                ReadAddress(S);
                break;
            case 4:
                ReadTotals(S);
                break;
            case 5:
                ReadValues(S);
                break;
            case 6:
                WriteValue(S);
                break;
            case 7:
                WriteAddress(S);
                break;
            case 8:
                ReadValue(S);
                break;
            default: {
                const uint8_t F = In.Byte();
                Sim.WithState([&](TSimState& St) {
                    St.Fault = (F & 3) == 0   ? TSimFault::sfNak
                               : (F & 3) == 1 ? TSimFault::sfSilence
                                              : TSimFault::sfNone;
                    St.FaultCount = (F >> 2) % 4 == 0 ? -1 : (F >> 2) % 4;
                    return 0;
                });
            }
        }
    }

private:
    // One time in four any byte at all, otherwise a code from 40 to 145, so known registers come
    // up often while odd codes are still tried.
    uint8_t Code() {
        return static_cast<uint8_t>(In.Byte() % 4 == 0 ? In.Byte() : 40 + In.Number(105));
    }
    // Below 200 the low bit picks a hose and its present address is used (7 gives hose 1); from
    // 200 up the byte itself is the address. That may still be a hose's address, so callers look
    // it up with HoseAt.
    uint8_t Address(const TSimState& S) {
        const uint8_t B = In.Byte();
        return B < 200 ? S.Hoses[B & 1].Addr : B;
    }
    // Favours the IDs of the two hoses, S.ID and S.ID + 1; the remaining bytes lead to an
    // arbitrary number, which may match either by chance.
    uint32_t Id(const TSimState& S) {
        const uint8_t B = In.Byte();
        return B < 100 ? S.ID : B < 200 ? S.ID + 1 : In.Number(0xFFFFFFFFu);
    }

    // Fills every field whatever the kind, so the encoded frame need not be one that decodes; Raw
    // judges it by decoding it again. NewAddr goes up to 999, past what a byte holds, and if such
    // a write were acknowledged Raw would require the hose to hold that very number.
    T20Request MakeRequest() {
        const TSimState S = Sim.Snapshot();
        T20Request R;
        R.Kind = static_cast<T20RequestKind>(In.Byte() % 7);
        R.Addr = In.Byte() & 1 ? Address(S) : 0;
        R.ID = Id(S);
        R.NewAddr = static_cast<uint16_t>(1 + In.Number(998));
        R.Caret = In.Byte() & 1;
        for (size_t n = In.Number(4); n > 0; --n) R.Codes.push_back(Code());
        R.Code = Code();
        R.Value = In.Text(16);
        return R;
    }

    // One frame to Answer, with every relation a reply must keep.
    void Raw(const TBytes& Frame) {
        const TSimState Before = Sim.Snapshot();
        const TBytes Reply = Sim.Answer(Frame);
        const TSimState After = Sim.Snapshot();
        const auto Request = DecodeRequest(Frame);
        if (!Request)
            Require(Reply.empty() && SameHoses(Before, After) && After.Requests == Before.Requests);
        if (Reply.size() == 1) {
            Require(OneOf(static_cast<uint8_t>(Reply[0]), {kvp::Ack, kvp::Nak, kvp::Can}));
        } else if (!Reply.empty()) {
            int32_t Code = -1;
            Require(TBase20::CheckReply(Reply, Code) && Code == kvr::Ok);
            Require(FrameComplete(Reply, Code) && Code == kvr::Ok);
            Require(EncodeReply(ExtractData(Reply)) == Reply);  // every pair sound
        }
        if (Refusing(Before)) {
            Require(Before.Fault == TSimFault::sfNak ? Reply.empty() || Reply == "\x15"
                                                     : Reply.empty());
        }
        if (Reply != "\x06" || Refusing(Before)) {
            Require(SameHoses(Before, After));
            return;
        }
        // Acknowledged: a write, and the device holds what it wrote.
        Require(Request && (Request->Kind == T20RequestKind::rkWriteValue ||
                            Request->Kind == T20RequestKind::rkWriteAddress));
        if (Request->Kind == T20RequestKind::rkWriteValue) {
            const int H = HoseAt(Before, Request->Addr);
            Require(H >= 0 && Sim.RegValue(H, Request->Code) == Request->Value);
        } else {
            const int H = HoseWithId(Before, Request->ID);
            Require(H >= 0 && After.Hoses[static_cast<size_t>(H)].Addr == Request->NewAddr);
        }
    }

    // After an engine call: a refused exchange gave its code and changed nothing.
    bool Refused(const TSimState& S, int32_t Rc) {
        if (!Refusing(S)) return false;
        Require(S.Fault == TSimFault::sfNak ? OneOf(Rc, {kvr::Nak, kvr::NoAnswer})
                                            : Rc == kvr::NoAnswer);
        Require(SameHoses(S, Sim.Snapshot()));
        return true;
    }

    void ReadId(const TSimState& S) {
        uint32_t ID = 0;
        const int32_t Rc = Engine.ReadIdNumber(ID);
        if (Refused(S, Rc)) return;
        // There is no NoAnswer case here: the request names neither address nor ID, so without a
        // fault it must succeed and give the first hose's ID.
        Require(Rc == kvr::Ok && ID == S.ID);
    }
    void ReadAddress(const TSimState& S) {
        const uint32_t ID = Id(S);
        uint8_t Addr = 0, Mode = 0;
        const int32_t Rc = Engine.ReadAddress(ID, Addr, Mode);
        if (Refused(S, Rc)) return;
        const int H = HoseWithId(S, ID);
        if (H < 0) return Require(Rc == kvr::NoAnswer);
        const TSimHose& Hose = S.Hoses[static_cast<size_t>(H)];
        Require(Rc == kvr::Ok && Addr == Hose.Addr && Mode == Hose.Mode % 10);
    }
    void ReadTotals(const TSimState& S) {
        const uint8_t Addr = Address(S);
        TBytes T1, T2;
        const int32_t Rc = Engine.ReadTotals(Addr, T1, T2);
        if (Refused(S, Rc)) return;
        const int H = HoseAt(S, Addr);
        if (H < 0) return Require(Rc == kvr::NoAnswer);
        const TSimHose& Hose = S.Hoses[static_cast<size_t>(H)];
        // The engine gives totals with a decimal point and the simulator holds bare digits, so
        // they are compared as numbers.
        Require(Rc == kvr::Ok && SameCounter(T1, Hose.Total1) && SameCounter(T2, Hose.Total2));
    }
    void ReadValue(const TSimState& S) {
        const uint8_t Addr = Address(S), C = Code();
        TBytes Value;
        const int32_t Rc = Engine.ReadValue(Addr, C, Value);
        if (Refused(S, Rc)) return;
        const int H = HoseAt(S, Addr);
        if (H < 0) return Require(Rc == kvr::NoAnswer);
        // The address is judged before the register: an unknown code gets NAK from a hose that is
        // reached, but silence where there is none.
        if (RegisterWidth(C) <= 0) return Require(Rc == kvr::Nak);
        Require(Rc == kvr::Ok && Value == Sim.RegValue(H, C));
    }
    void ReadValues(const TSimState& S) {
        const uint8_t Addr = Address(S);
        // Distinct codes on one side of the caret, as a device's list has them.
        const bool High = In.Byte() & 1;
        TParList Pars;
        bool AnyUnknown = false;
        // Up to ten codes are drawn and repeats dropped, so the list may be shorter, but it is
        // never empty because the first code cannot be a repeat.
        for (size_t n = 1 + In.Number(9); n > 0; --n) {
            const auto C =
                static_cast<uint8_t>(High ? kvp::CaretFrom + In.Number(50) : 40 + In.Number(53));
            bool Seen = false;
            for (const auto& P : Pars) Seen = Seen || ParCode(P) == C;
            if (Seen) continue;
            TPar P;
            InitPar(P, C, "", "");
            Pars.push_back(P);
            AnyUnknown = AnyUnknown || RegisterWidth(C) <= 0;
        }
        const int32_t Rc = Engine.ReadValues(Addr, Pars);
        if (Refused(S, Rc)) return;
        const int H = HoseAt(S, Addr);
        if (H < 0) return Require(Rc == kvr::NoAnswer);
        // One unknown code makes the whole read fail with NAK, even when the other codes are
        // known.
        if (AnyUnknown) return Require(Rc == kvr::Nak);
        Require(Rc == kvr::Ok);
        for (const auto& P : Pars)
            Require(P.Text == Sim.RegValue(H, static_cast<uint8_t>(ParCode(P))));
    }
    void WriteValue(const TSimState& S) {
        const uint8_t Addr = Address(S), C = Code();
        TBytes Value;
        // Either up to 16 printable characters, from space (32) to ~ (126), which mostly make a
        // wrong value, or exactly as many digits as the register is wide, which gives none for an
        // unknown code.
        if (In.Byte() & 1) {
            for (size_t n = In.Number(16); n > 0; --n)
                Value += static_cast<char>(' ' + In.Number(94));
        } else {
            for (int32_t n = RegisterWidth(C); n > 0; --n)
                Value += static_cast<char>('0' + In.Number(9));
        }
        const int32_t Rc = Engine.WriteValue(Addr, C, Value);
        if (Refused(S, Rc)) return;
        const int H = HoseAt(S, Addr);
        if (H < 0) return Require(Rc == kvr::NoAnswer && SameHoses(S, Sim.Snapshot()));
        // The hose as it was before the write: writing the mode register may change Mode, and
        // permission depends on the old one.
        const TSimHose& Hose = S.Hoses[static_cast<size_t>(H)];
        int32_t Expected = kvr::Ok;
        // NAK comes before CAN: a register that cannot be written is refused whatever the value,
        // and only then do length and digits count. In mode 0 only the mode register can be
        // written, so a good value for another register still gets NAK.
        if (RegisterWidth(C) <= 0 || C == kvp::RegVersion || (Hose.Mode == 0 && C != kvp::RegMode))
            Expected = kvr::Nak;
        else if (static_cast<int32_t>(Value.size()) != RegisterWidth(C) || !AllDigits(Value))
            Expected = kvr::Can;
        Require(Rc == Expected);
        if (Rc != kvr::Ok) return Require(SameHoses(S, Sim.Snapshot()));
        Require(Sim.RegValue(H, C) == Value);
    }
    // Reaches the hose by ID and, unlike WriteValue, must succeed in every mode. It may give both
    // hoses the same address; later requests for that address then reach the first.
    void WriteAddress(const TSimState& S) {
        const uint32_t ID = Id(S);
        const auto Addr = static_cast<uint8_t>(1 + In.Number(254));
        const int32_t Rc = Engine.WriteAddress(ID, Addr);
        if (Refused(S, Rc)) return;
        const int H = HoseWithId(S, ID);
        if (H < 0) return Require(Rc == kvr::NoAnswer && SameHoses(S, Sim.Snapshot()));
        Require(Rc == kvr::Ok && Sim.Snapshot().Hoses[static_cast<size_t>(H)].Addr == Addr);
    }

    // Held by reference: the input belongs to the caller, must outlive the harness, and is used up
    // as the steps read from it.
    TFuzzInput& In;
    TSimulator Sim;
    T20 Engine;
};

}  // namespace

// Input: a sequence of steps, each a kind byte and its fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput In(Data, Size);
    THarness Harness(In);
    // One harness serves the whole input; the limit of 64 steps bounds the time a long input can
    // take.
    for (int Steps = 0; !In.Empty() && Steps < 64; ++Steps) Harness.Step();
    return 0;
}
