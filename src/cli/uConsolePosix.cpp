// The console on POSIX systems: the arguments are main's own, and the terminal takes UTF-8 as it
// is.
#include "cli/uConsole.h"

namespace kv {

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) {
    Take(std::vector<std::string>(argv, argv + argc));
}

TConsoleOutput::TConsoleOutput() = default;

TConsoleOutput::~TConsoleOutput() = default;

}  // namespace kv
