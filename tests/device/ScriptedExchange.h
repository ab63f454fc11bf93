// A scripted exchange for the device tests: records every request frame in order and answers
// each one with the next reply of its script.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "common/uCommonUtils.h"
#include "protocol/uBase20.h"

using namespace kv;  // the program's names

struct TScriptedExchange {
    std::vector<TBytes> Sent;
    std::deque<TBytes> Replies;  // an empty reply is silence

    TExchangeProc Proc() {
        return [this](const TBytes& Request, TBytes& Answer) {
            Sent.push_back(Request);
            Answer.clear();
            if (!Replies.empty()) {
                Answer = Replies.front();
                Replies.pop_front();
            }
            return 0;
        };
    }

    // The sent frames as hexadecimal text, for readable comparisons.
    std::vector<std::string> SentHex() const {
        std::vector<std::string> Out;
        for (const auto& F : Sent) Out.push_back(HexText(F));
        return Out;
    }
};

// A request as the device expects it: payload and network address (0 = unaddressed).
struct TRequest {
    TBytes Payload;
    uint8_t Addr = 0;
};

inline std::vector<std::string> FramesHex(const std::vector<TRequest>& Requests) {
    std::vector<std::string> Out;
    for (const auto& R : Requests) Out.push_back(HexText(TBase20::BuildFrame(R.Payload, R.Addr)));
    return Out;
}

// A reply frame carrying these data bytes.
inline TBytes Reply(const TBytes& Data) {
    return TBase20::BuildFrame(Data, 0);
}

inline const TBytes kAck = "\x06";
inline const TBytes kNak = "\x15";
inline const TBytes kCan = "\x18";
inline const TBytes kSilence;
