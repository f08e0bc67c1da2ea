#pragma once
// A raw-socket HTTP client for tests on loopback: sends exactly the bytes given and reads answers
// byte for byte, so malformed requests, pipelining and slow clients can be shown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/httpapi/ReservedPort.h"

namespace rawhttp {

struct TAnswer {
    bool Ok = false;  // a whole response was read
    int Status = 0;
    std::string Head;  // status line and headers
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
};

class TRawConnection {
public:
    // Connects to 127.0.0.1 (or ::1 when `ipv6`); reads give up after `timeoutSeconds`.
    explicit TRawConnection(int port, bool ipv6 = false, int timeoutSeconds = 30)
        : TRawConnection(Connect(port, ipv6, timeoutSeconds)) {}
    // Takes a socket from Connect.
    explicit TRawConnection(std::pair<int, bool> socketAndConnected)
        : FFd(socketAndConnected.first), FConnected(socketAndConnected.second) {}

    // A socket connected to loopback, and whether connect succeeded; plain calls, no object, so a test may
    // connect while the process has no descriptor to spare (a sanitizer's checks of an object need one).
    static std::pair<int, bool> Connect(int port, bool ipv6 = false, int timeoutSeconds = 30) {
        const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        timeval tv{timeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(uint16_t(port));
            a.sin6_addr = in6addr_loopback;
            return {fd, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0};
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return {fd, connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0};
    }
    virtual ~TRawConnection() {
        if (FFd >= 0) close(FFd);
    }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;

    bool Connected() const { return FConnected; }
    int Fd() const { return FFd; }

    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = Transmit(bytes.data() + sent, bytes.size() - sent);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    void ShutdownSend() { shutdown(FFd, SHUT_WR); }

    // One response: head, then Content-Length bytes of body (none for HEAD when asked).
    TAnswer ReadAnswer(bool headRequest = false) {
        TAnswer answer;
        size_t end;
        while ((end = FPending.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return answer;
        answer.Head = FPending.substr(0, end + 2);
        FPending.erase(0, end + 4);
        answer.Status = std::atoi(answer.Head.substr(9, 3).c_str());
        size_t length = 0;
        for (size_t pos = answer.Head.find("\r\n") + 2; pos < answer.Head.size();) {
            size_t eol = answer.Head.find("\r\n", pos);
            std::string line = answer.Head.substr(pos, eol - pos);
            size_t colon = line.find(':');
            std::string name = line.substr(0, colon), value = line.substr(colon + 2);
            answer.Headers.emplace_back(name, value);
            if (strcasecmp(name.c_str(), "Content-Length") == 0) length = std::stoul(value);
            pos = eol + 2;
        }
        if (headRequest) length = 0;
        while (FPending.size() < length)
            if (!Fill()) return answer;
        answer.Body = FPending.substr(0, length);
        FPending.erase(0, length);
        answer.Ok = true;
        return answer;
    }

    // True when the server closed the connection (all that arrives before the close is dropped).
    bool ClosedByServer() {
        FPending.clear();
        char buffer[4096];
        for (;;) {
            ssize_t n = Receive(buffer, sizeof buffer);
            if (n == 0) return true;
            if (n < 0) return errno == ECONNRESET;
        }
    }

    // Everything until the server closes, or until the read times out.
    std::string ReadAll() {
        std::string all = std::move(FPending);
        FPending.clear();
        while (Fill()) {
            all += FPending;
            FPending.clear();
        }
        return all;
    }

protected:
    // The bytes on the wire: a TLS client puts its records there instead.
    virtual ssize_t Transmit(const char* data, size_t size) { return ::send(FFd, data, size, MSG_NOSIGNAL); }
    // As recv: 0 when the server closed, -1 with errno set otherwise.
    virtual ssize_t Receive(char* data, size_t size) { return recv(FFd, data, size, 0); }

private:
    bool Fill() {
        char buffer[65536];
        ssize_t n = Receive(buffer, sizeof buffer);
        if (n <= 0) return false;
        FPending.append(buffer, size_t(n));
        return true;
    }

    int FFd = -1;
    bool FConnected = false;
    std::string FPending;
};

inline bool Ipv6LoopbackAvailable() {
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

}  // namespace rawhttp
