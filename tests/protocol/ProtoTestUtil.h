// Helpers for protocol tests: hex byte strings and a scripted exchange.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "common/uCommonUtils.h"
#include "protocol/uBase20.h"

using namespace kv;  // the program's names

// "7F 02 03" -> the bytes 0x7F 0x02 0x03 (blanks ignored).
inline TBytes Hex(const std::string& Text) {
    TBytes out;
    std::string digits;
    for (const char c : Text) {
        if (c == ' ') continue;
        digits += c;
        if (digits.size() == 2) {
            out += static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16));
            digits.clear();
        }
    }
    return out;
}

// A data frame as the device sends it.
inline TBytes Reply(const TBytes& Data) {
    return EncodeReply(Data);
}

// Replays fixed exchanges: each step checks the request sent and gives back its answer.
class TScript {
public:
    struct TStep {
        TBytes Request;
        TBytes Answer;
        int32_t Result = 0;
    };

    TScript& Expect(const TBytes& Request, const TBytes& Answer, int32_t Result = 0) {
        Steps.push_back({Request, Answer, Result});
        return *this;
    }
    // A request given as its payload and network address.
    TScript& ExpectPayload(const TBytes& Payload, uint8_t Addr, const TBytes& Answer,
                           int32_t Result = 0) {
        return Expect(TBase20::BuildFrame(Payload, Addr), Answer, Result);
    }

    TExchangeProc Proc() {
        return [this](const TBytes& Request, TBytes& Answer) -> int32_t {
            ++Calls;
            if (Steps.empty()) {
                ADD_FAILURE() << "unexpected request " << HexText(Request);
                return kvr::NoAnswer;
            }
            const TStep step = Steps.front();
            Steps.pop_front();
            EXPECT_EQ(HexText(Request), HexText(step.Request)) << "request " << Calls;
            Answer = step.Answer;
            return step.Result;
        };
    }

    bool Done() const { return Steps.empty(); }

    std::deque<TStep> Steps;
    int Calls = 0;
};
