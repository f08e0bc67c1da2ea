// The netsh helper installed beside the server: certificate bindings and firewall rules in the machine
// store.
#include <iostream>
#include <string>
#include <vector>

#include "platform/netsh/NetshCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return netsh::RunNetsh(args, std::cout, std::cerr);
}
