#pragma once
// A port for a test that must name its port before something listens on it (or that needs a port
// nobody listens on). A port picked by binding port 0 and closing again is free only for a moment:
// the kernel hands it to the next test that does the same, or to any outgoing connection, while the
// server under test is still starting. A reserved port is taken below the kernel's range for outgoing
// connections and held by a lock file that every test process honours until the object is gone.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>

namespace rawhttp {

class TReservedPort {
public:
    TReservedPort() {
        const std::string folder = "/tmp/quill-test-ports";
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        std::filesystem::permissions(folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit,
                                     ignored);
        // Below the range for outgoing connections, or above it; where it leaves no room on either side,
        // the lock files alone keep tests apart.
        int first = 20000, last = 32767;
        int low = 0, high = 0;
        if (std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high) {
            if (low - first >= 1000) {
                last = low - 1;
            } else if (65535 - high >= 1000) {
                first = high + 1;
                last = 65535;
            }
        }
        const int count = last - first + 1;
        const int start = int((unsigned(getpid()) * 2654435761u) % unsigned(count));
        for (int i = 0; i < count; ++i) {
            const int port = first + (start + i) % count;
            const int lock = open((folder + "/" + std::to_string(port)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (lock < 0) continue;
            if (flock(lock, LOCK_EX | LOCK_NB) == 0 && Bindable(port)) {
                FLock = lock;
                FPort = port;
                return;
            }
            close(lock);
        }
        throw std::runtime_error("no port left to reserve");
    }
    ~TReservedPort() { close(FLock); }  // releases the lock
    TReservedPort(const TReservedPort&) = delete;
    TReservedPort& operator=(const TReservedPort&) = delete;

    int Number() const { return FPort; }

private:
    // Whether a server could listen on the port on every address right now (IPv6 and IPv4, or IPv4
    // alone where the machine has no IPv6).
    static bool Bindable(int port) {
        const int yes = 1, no = 0;
        int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // as servers do
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_any;
            address.sin6_port = htons(uint16_t(port));
            const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            return free;
        }
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(uint16_t(port));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return free;
    }

    int FLock = -1;
    int FPort = 0;
};

// A port reserved until the test program ends: nobody listens on it, and no other test takes it.
inline int FreePort() {
    static std::mutex mutex;
    static std::list<TReservedPort> held;
    std::lock_guard lock(mutex);
    return held.emplace_back().Number();
}

}  // namespace rawhttp
