// Serves the web folder given on the command line through THuxHttpSysServer, the way the portal serves
// its front-end when a built-in copy is missing (the file is read anew for every request), until
// standard input closes. Driven by bench/http/run.sh, which puts wrk and nginx beside it.
#include <cstdio>
#include <iostream>
#include <string>

#include "http/uHuxHttpSys.h"
#include "portal/uMervishPortalWebContent.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port> <web folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[2];
    auto noBuiltIn = [](const std::string&, TBytes&) { return false; };
    THuxHttpSysServer server({"http://+:" + std::string(argv[1]) + "/"}, [&](const THuxHttpRequest& request) {
        THuxHttpResponse response;
        if (!ServeWebFileFrom(request.Path, noBuiltIn, folder, response))
            response = JsonResponse(404, "{\"ok\":false}");
        return response;
    });
    server.Start();
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    server.Stop();
    return 0;
}
