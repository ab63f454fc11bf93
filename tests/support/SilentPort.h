// A serial port on which the device never answers: every write goes out, nothing comes back, and
// a wait for bytes sleeps on the caller's clock.
#pragma once

#include <string>

#include "channel/uSerialPort.h"

namespace kv {

class TSilentPort : public TSerialPort {
public:
    void Open(const std::string&, const TPortSettings&) override { IsOpen = true; }
    void Close() override { IsOpen = false; }
    bool Connected() const override { return IsOpen; }
    void ClearBuffer(bool, bool) override {}
    int32_t WriteStr(const TBytes& Str) override { return static_cast<int32_t>(Str.size()); }
    int32_t ReadStr(TBytes& Str, int32_t) override {
        Str.clear();
        return 0;
    }

private:
    bool IsOpen = false;
};

}  // namespace kv
