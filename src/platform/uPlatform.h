// The computer's serial ports and settings store.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "channel/TSerialPort.h"
#include "common/uRegistryRead.h"

// The serial ports of the computer, real devices only, in natural order (ttyS0, ttyS1, ttyS10,
// ttyUSB0).
std::vector<std::string> EnumSerialPorts();

// A backend for a system port name (a path such as /dev/ttyUSB0, or COM3 on Windows).
std::unique_ptr<TSerialPort> CreateSystemPort();
TPortFactory SystemPortFactory();

// The settings key "SOFTWARE\Kvarel\Kvset540" of the current user: the registry key on Windows, a
// typed text file in the user's configuration folder elsewhere. nullptr when it cannot be opened
// (or, without Create, when it does not exist).
inline const std::string kSettingsKeyPath = "SOFTWARE\\Kvarel\\Kvset540";
std::unique_ptr<TSettingsKey> OpenSettingsKey(bool Create);
// The typed text file behind a key, at a given path (used by OpenSettingsKey and by tests).
std::unique_ptr<TSettingsKey> OpenSettingsFile(const std::string& Path, bool Create);
std::string SettingsFilePath();
// The names of the stored values.
inline const std::string kSettingPort = "Port";        // string
inline const std::string kSettingTimeout = "Timeout";  // 32-bit integer, milliseconds
inline const std::string kSettingEcho = "Echo";        // 32-bit integer, 1 = on
