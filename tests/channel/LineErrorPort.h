// The scripted port with the line errors of a real receiver: each read may meet some (a test
// says which), kept until TakeLineErrors takes them (clearing the input leaves them, as a
// driver may: the channel takes them after clearing). Its Factory's backends forward them too.
//
//   TLineErrorPort Port(Clock);
//   Port.ReadErrors = [&](const TBytes& Read) {              // the reply to the 1st write
//       return Port.Writes.size() == 1 && !Read.empty() ? leParity : 0;  // has a parity error
//   };
#pragma once

#include <functional>
#include <utility>

#include "../support/ScriptedPort.h"

class TLineErrorPort : public TScriptedPort {
public:
    explicit TLineErrorPort(TFakeClock& Clock) : TScriptedPort(Clock) {}

    // The errors a read met, given what it returned; none when empty.
    std::function<TLineErrors(const TBytes& Read)> ReadErrors;
    TLineErrors Met = 0;  // since the last TakeLineErrors
    int Takes = 0;        // calls of TakeLineErrors

    int32_t ReadStr(TBytes& Str, int32_t Count) override {
        const int32_t N = TScriptedPort::ReadStr(Str, Count);
        if (ReadErrors) Met |= ReadErrors(Str);
        return N;
    }
    TLineErrors TakeLineErrors() override {
        ++Takes;
        return std::exchange(Met, 0);
    }
};
