/*
 * Tests SQL Server instance discovery over the SQL Server Browser UDP protocol.
 * ParseSqlBrowserReply turns answer datagrams into instance names and appends them to a list, and
 * SqlServerBrowserDetail::ListInstances sends requests to the given addresses and port and
 * collects the answers. A TResponder thread on a loopback port answers those requests so the
 * collection can be checked end to end.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "foundation/uSqlServerBrowser.h"

namespace {

// An answer datagram: 0x05, the text length (little-endian), the text.
std::string Reply(const std::string& text, int statedLength = -1) {
    // A non-negative statedLength replaces the real text length, so a datagram can claim more text
    // than it carries (e.g. 200).
    size_t n = statedLength < 0 ? text.size() : static_cast<size_t>(statedLength);
    return std::string{'\x05', static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} + text;
}

// Keys are matched case-insensitively. An MSSQLSERVER instance in any case yields the bare server
// name, and a record without a server name is dropped. A datagram is rejected whole when its first
// byte is wrong, its stated length exceeds the data, or it is too short.
TEST(SqlServerBrowser, ParsesReplies) {
    struct TCase {
        std::string Datagram;
        std::vector<std::string> Names;
    };
    const TCase cases[] = {
        {Reply("ServerName;PC1;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0;tcp;1433;;"), {"PC1"}},
        {Reply("ServerName;PC1;InstanceName;SQLEXPRESS;tcp;1433;;ServerName;PC2;InstanceName;mssqlserver;;"),
         {"PC1\\SQLEXPRESS", "PC2"}},
        {Reply("InstanceName;SQLEXPRESS;;"), {}},              // no server name
        {Reply("ServerName; PC3 ;InstanceName;;;"), {"PC3"}},  // empty instance, trimmed server
        {Reply("servername;PC4;instancename;A;ServerName;PC5;InstanceName"), {"PC5\\A"}},  // later pair wins
        {Reply("ServerName;PC1;InstanceName;X;;", 200), {}},  // stated length beyond the datagram
        {"\x04" + Reply("ServerName;PC1;;").substr(1), {}},   // not an answer
        {Reply(""), {}},
        {std::string("\x05\x01", 2), {}},
        {Reply("ServerName;SERWER\xB9;;"), {"SERWERą"}},  // Windows-1250 text
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Datagram);
        std::vector<std::string> names;
        ParseSqlBrowserReply(c.Datagram, names);
        EXPECT_EQ(names, c.Names);
    }
    // Calls append to the same list, merging entries that differ only in case (pc1\x is kept over
    // PC1\X) and sorting case-insensitively, which gives "a", "B", "pc1\x".
    std::vector<std::string> names;
    ParseSqlBrowserReply(Reply("ServerName;pc1;InstanceName;x;;ServerName;B;;"), names);
    ParseSqlBrowserReply(Reply("ServerName;PC1;InstanceName;X;;ServerName;a;;"), names);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "pc1\\x"}));
}

// Answers every request on a loopback port with the given datagrams, until stopped.
class TResponder {
public:
    // Binding to port 0 lets the system choose a free loopback port, which is read back into Port.
    // The 100 ms receive timeout lets Run notice FStop, and the thread starts last, once the
    // socket is ready.
    explicit TResponder(std::vector<std::string> replies) : FReplies(std::move(replies)) {
        FSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        timeval wait{0, 100000};
        setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        FThread = std::thread([this] { Run(); });
    }
    // Setting FStop before join lets Run exit within one receive timeout; the socket is closed
    // only after the thread has stopped.
    ~TResponder() {
        FStop = true;
        FThread.join();
        close(FSocket);
    }
    uint16_t Port = 0;
    std::atomic<int> Requests{0};

private:
    // Only a one-byte datagram whose byte is 2 counts as a request; it is answered with every
    // reply in order, sent to the sender's address. Timeouts and any other input just loop.
    void Run() {
        while (!FStop) {
            char byte = 0;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (recvfrom(FSocket, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length) != 1 || byte != 2)
                continue;
            ++Requests;
            for (const std::string& reply : FReplies)
                sendto(FSocket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }
    int FSocket;
    std::vector<std::string> FReplies;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

// The "garbage" datagram is ignored, the duplicate PC1\SQLEXPRESS in another case is merged, and
// the existing "kept" entry is retained.
TEST(SqlServerBrowser, CollectsAnswersOnLoopback) {
    TResponder responder({Reply("ServerName;PC1;InstanceName;SQLEXPRESS;;"), "garbage",
                          Reply("ServerName;pc1;InstanceName;sqlexpress;;ServerName;PC0;;")});
    const std::vector<std::string> loopback{"127.0.0.1"};
    std::vector<std::string> list{"kept"};
    SqlServerBrowserDetail::ListInstances(list, 2000, loopback, responder.Port);  // time for a busy machine
    EXPECT_GE(responder.Requests.load(), 1);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "PC0", "PC1\\SQLEXPRESS"}));

    list = {"kept"};
    SqlServerBrowserDetail::ListInstances(list, 0, loopback, responder.Port);  // sends and returns at once
    EXPECT_EQ(list, std::vector<std::string>{"kept"});
}

// An address that cannot be parsed means no request is sent, so ListInstances throws
// ESqlServerBrowser carrying the system error number and leaves the list empty.
TEST(SqlServerBrowser, NoRequestSentRaises) {
    std::vector<std::string> list;
    try {
        SqlServerBrowserDetail::ListInstances(list, 100, {"not an address"}, 1434);
        FAIL();
    } catch (const ESqlServerBrowser& e) {
        EXPECT_STREQ(e.what(), "Nie można wysłać zapytania do SQL Server Browser (błąd 22).");
    }
    EXPECT_TRUE(list.empty());
}

}  // namespace
