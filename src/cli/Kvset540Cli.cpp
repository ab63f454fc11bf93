// kvset540-cli: the command-line front end over the device model.
#include <iostream>

#include "cli/uCli.h"

using namespace kv;

int main(int argc, char** argv) {
    try {
        return RunCli(argc, argv, std::cin, std::cout, std::cerr);
    } catch (const std::exception& E) {
        std::cerr << "kvset540-cli: " << InternalErrorText(E) << "\n";
        return kExitFailure;
    }
}
