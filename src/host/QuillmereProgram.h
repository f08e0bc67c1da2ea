#pragma once
// The program entry: the command line, the run mode it chooses, the help text and the console run.
// Everything here runs on the process's main thread; each message goes to standard output followed by
// CR LF.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/IQuillmereRuntime.h"
#include "host/uQuillmereConfig.h"

enum class TRunMode { rmService, rmHelp, rmInstall, rmUninstall, rmConsole, rmOptionError };

// Applies the options to AConfig in order. Help stops at once (no validation); an unknown or malformed
// option stops with rmOptionError and its message in AError (empty otherwise); install and console runs
// are validated after the last option, a failure giving rmOptionError with ValidateConfig's message.
TRunMode ParseCommandLine(const std::vector<std::string>& AArgs, TQuillmereConfig& AConfig,
                          std::string& AError);

// The help printed by /?, lines joined by CR LF, no line break after the last.
std::string HelpText();

// What a run needs from outside; tests replace each part.
struct TProgramContext {
    TQuillmereRuntimeFactory NewRuntime;
    std::function<bool(const TQuillmereConfig&, std::string&)> Install;
    std::function<bool(const TQuillmereConfig&, std::string&)> Uninstall;
    std::istream* Input = nullptr;   // the console run waits for a line here
    std::ostream* Output = nullptr;  // every message goes here
};
// The real runtime factory given, the systemd service manager, standard input and output.
TProgramContext DefaultProgramContext(TQuillmereRuntimeFactory ANewRuntime);

// Starts a runtime, waits for a line (or the end) of input, SIGTERM or SIGINT, and stops it: 0, or 1
// when the start raised EQuillmereError (its message printed). Other exceptions of the start pass
// through. The two signals are blocked on the calling thread meanwhile (see service::TStopSignals).
int RunConsole(const TQuillmereConfig& AConfig, const TProgramContext& AContext);

// Points the logger at the server's data folder, loads the ini file, parses AArgs (without the program
// path) and runs the chosen mode: its exit code, or -1 for the service mode.
int RunCommandLine(const std::vector<std::string>& AArgs, const TProgramContext& AContext);

// The whole program: RunCommandLine, then the service application when it answers -1. An exception
// escaping either is printed as "<class name>: <message>" (a library's own error as "Exception") with
// exit code 1.
int QuillmereMain(const std::vector<std::string>& AArgs, const TProgramContext& AContext);
