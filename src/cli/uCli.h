// kvset540-cli: the device commands of the window, run from the command line.
#pragma once

#include <exception>
#include <iosfwd>
#include <string>
#include <vector>

namespace kv {

struct TPortInfo;

// Exit status: 0 success, 1 a device, port or input failure, 2 a usage error, 3 a write-all the
// device acknowledged whole that its read back could not confirm whole.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitUnconfirmed = 3;

// The port of a command given no --port, out of the ports to choose from (PortChoices, the
// simulator last): the stored one when it is still there (the simulator too, when it is the one
// stored), else the one the window starts on (PreferredPort: COM1, else a USB adapter). False
// when that is the simulator and it is not the stored one: a read or a write must never go to
// the simulator unasked and pass for the device's; the user names the port (--port).
bool ChooseDefaultPort(const std::string& Stored, const std::vector<TPortInfo>& Choices,
                       std::string& Port);

int RunCli(int argc, char** argv, std::istream& In, std::ostream& Out, std::ostream& Err);

// "внутренняя ошибка (WHAT)": a failure no part of the tool foresaw (out of memory…), in its words.
std::string InternalErrorText(const std::exception& E);

}  // namespace kv
