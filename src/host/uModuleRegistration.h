#pragma once
// Registers every module's schema steps (and the other load-time registrations) with the process-wide
// registries, exactly once per process, in the program's unit order with "Log" first. The runtime calls
// it before any migration; tests that migrate call it too.
void RegisterAllModules();
// The program's end: removes what the modules registered beyond their schema steps (the usage checks and
// the fund's item warning).
void UnregisterAllModules();
