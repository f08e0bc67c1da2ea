#pragma once
// The service manager's end of the readiness protocol: a datagram socket bound at a path, for a child
// process to reach through $NOTIFY_SOCKET.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

class TNotifySocketForTests {
public:
    explicit TNotifySocketForTests(const std::string& path) {
        FFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bind(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~TNotifySocketForTests() { close(FFd); }
    TNotifySocketForTests(const TNotifySocketForTests&) = delete;
    TNotifySocketForTests& operator=(const TNotifySocketForTests&) = delete;

    // The next message, or "" when none arrives within the time.
    std::string Receive(int timeoutMs = 60000) {  // a bound only: never reached when things work
        pollfd p{FFd, POLLIN, 0};
        char buffer[512];
        const ssize_t n = poll(&p, 1, timeoutMs) == 1 ? recv(FFd, buffer, sizeof buffer, 0) : 0;
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }

private:
    int FFd = -1;
};
