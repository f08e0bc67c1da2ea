/*
 * Resolves the machine-wide store folder from the environment or a fixed default.
 */
#include "platform/system/MachineStoreRoot.h"

#include <cstdlib>

std::string MachineStoreRoot() {
    const char* root = std::getenv("ZEQ_MACHINE_ROOT");
    return root && *root ? std::string(root) : std::string("/etc/zeq");
}
