// kvset540-cli: the device commands of the window, run from the command line.
#pragma once

#include <iosfwd>

// Exit status: 0 success, 1 a device, port or input failure, 2 a usage error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int RunCli(int argc, char** argv, std::istream& In, std::ostream& Out, std::ostream& Err);
