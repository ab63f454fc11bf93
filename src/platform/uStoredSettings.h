// The settings the window keeps between runs that the command-line tool shares, read and written
// in one place with one set of defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "channel/uCanal.h"

namespace kv {

struct TStoredSettings {
    std::string Port;                     // the port chosen last; "" when none is stored
    std::vector<std::string> OtherPorts;  // paths typed for another port, newest first
    int32_t TimeoutMs = kDefaultTimeoutMs;
    bool Echo = false;   // echo suppression
    bool Verify = true;  // a write is read back
    bool Backup = true;  // a write first reads and keeps the device's configuration

    bool operator==(const TStoredSettings&) const = default;
};

// What is stored, the defaults where nothing (or nothing readable) is.
TStoredSettings ReadStoredSettings();
// Stores S; without Line, the time-out and echo stay as stored (the window's channel is away
// with a command). False when the settings could not be written.
bool WriteStoredSettings(const TStoredSettings& S, bool Line = true);

}  // namespace kv
