#pragma once
// The one folder for what Windows keeps machine-wide (certificates, bindings, firewall rules, registry
// values); the HTTP layer's machine store writes it and the registry reader reads it.
#include <string>

// $ZEQ_MACHINE_ROOT when set and not empty, else /etc/zeq. Read at every call, so tests can move it.
std::string MachineStoreRoot();
