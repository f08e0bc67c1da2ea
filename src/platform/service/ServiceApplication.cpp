/*
 * Hosts a service the way systemd runs a Type=notify unit. NotifyServiceManager sends state
 * datagrams to the socket named by $NOTIFY_SOCKET. Run calls the start handler, reports readiness,
 * waits for a stop signal, reports stopping and calls the stop handler, in that order.
 */
#include "platform/service/ServiceApplication.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/service/StopSignals.h"

namespace service {
namespace {

bool NotifyAddress(const char* name, sockaddr_un& address, socklen_t& length) {
    const size_t size = std::strlen(name);
    // The name needs at least two characters, must fit in sun_path and must begin with '/' or '@'.
    if (size < 2 || size >= sizeof address.sun_path || (name[0] != '/' && name[0] != '@')) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name, size);
    // '@' becomes a leading NUL for the abstract namespace; the length counts exactly the name's
    // bytes, so no trailing zeros become part of an abstract name.
    if (name[0] == '@') address.sun_path[0] = '\0';
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size);
    return true;
}

}  // namespace

bool NotifyServiceManager(std::string_view AState) {
    const char* name = std::getenv("NOTIFY_SOCKET");
    sockaddr_un address;
    socklen_t length = 0;
    if (!name || !NotifyAddress(name, address, length)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ssize_t sent;
    do {
        sent = sendto(fd, AState.data(), AState.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
                      length);
    } while (sent < 0 && errno == EINTR);
    close(fd);
    return sent == ssize_t(AState.size());
}

int TServiceApplication::Run() {
    if (!FService) return 1;
    // Made before the start handler so that the threads it starts inherit the blocked signals.
    TStopSignals signals;
    bool started = true;
    FService->ServiceStart(started);
    if (!started) return 1;
    NotifyServiceManager("READY=1");
    signals.Wait();
    NotifyServiceManager("STOPPING=1");
    bool stopped = true;
    FService->ServiceStop(stopped);
    return 0;
}

}  // namespace service
