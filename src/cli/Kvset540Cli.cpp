// kvset540-cli: the command-line front end over the device model.
#include <iostream>

#include "cli/uCli.h"
#include "cli/uConsole.h"

using namespace kv;

int main(int argc, char** argv) {
    const TConsoleOutput Console;  // Russian text readable in a Windows console of any code page
    try {
        TUtf8Arguments Arguments(argc, argv);
        return RunCli(Arguments.Count(), Arguments.Values(), std::cin, std::cout, std::cerr);
    } catch (const std::exception& E) {
        std::cerr << "kvset540-cli: " << InternalErrorText(E) << "\n";
        return kExitFailure;
    }
}
