#pragma once
// Child processes started without a shell, as the service manager and the install commands need them.
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The exit code reported for a child still running when the time limit ran out (Windows' "still
// active" status).
constexpr int StillActive = 259;

// Splits a command line as Windows programs split theirs: blanks and tabs separate arguments; double
// quotes group blanks into one argument and are removed; inside quotes "" stands for one quote;
// backslashes are literal except before a quote, where 2n backslashes give n and the quote keeps its
// meaning, and 2n+1 give n and a literal quote. The program name (first argument) ends at the next
// quote when it starts with one, with no escapes.
std::vector<std::string> SplitWindowsCommandLine(std::string_view ACommandLine);

// Runs AArgs[0] (a path: no PATH search) with the arguments, no inherited descriptors (standard input,
// output and error on /dev/null), the caller's folder and environment, default signal handling and an
// empty signal mask. Waits at most ATimeoutMs (negative: no limit). Returns the exit code, 128 + the
// signal number for a child ended by a signal, -1 when the child could not be started, and StillActive
// when the limit ran out (the child is then killed, so it changes nothing afterwards).
// With AOutput, what the child writes to its standard output and error (one pipe, so in the order
// written) is collected there up to its exit; what a child of its own writes later is not waited for.
int RunChildProcess(const std::vector<std::string>& AArgs, int ATimeoutMs, std::string* AOutput = nullptr);

}  // namespace service
