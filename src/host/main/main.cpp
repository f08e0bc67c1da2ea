// The server executable.
#include <string>
#include <vector>

#include "host/IQuillmereRuntime.h"
#include "host/QuillmereProgram.h"
#include "host/uModuleRegistration.h"

int main(int argc, char** argv) {
    // Skips argv[0], the program path, when present; with argc 0 the list is empty.
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const int code = QuillmereMain(args, DefaultProgramContext(&NewQuillmereRuntime));
    // Runs once QuillmereMain has returned, whichever mode ran.
    UnregisterAllModules();
    return code;
}
