// The server executable.
#include <string>
#include <vector>

#include "host/IQuillmereRuntime.h"
#include "host/QuillmereProgram.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return QuillmereMain(args, DefaultProgramContext(&NewQuillmereRuntime));
}
