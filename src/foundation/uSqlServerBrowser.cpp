/*
 * Asks SQL Server Browser services for their instances over UDP and turns their answers into a
 * sorted list of "server" or "server\instance" names with no duplicates. ListInstances opens one
 * UDP socket, sends the one-byte request to each address, then reads datagrams until the time-out
 * runs out. Each datagram goes through ParseSqlBrowserReply, which checks the header, converts the
 * text to UTF-8 with FromAnsi, splits it into records at ";;" and hands each record to AddRecord.
 * AddRecord reads the ServerName and InstanceName pairs and inserts the name with AddSorted, whose
 * binary search needs the list already in CompareText order.
 */
#include "foundation/uSqlServerBrowser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "core/Format.h"
#include "core/Text.h"

namespace {

constexpr uint16_t BrowserPort = 1434;
constexpr size_t BufferSize = 65535;

// The answer text is in the system's ANSI code page (Windows-1250 for Polish Windows).
std::string FromAnsi(std::string_view bytes) {
    // Each input byte becomes at most three UTF-8 bytes, so three times the input plus one leaves
    // room for any answer; the string is cut to the converted length below.
    std::string out(bytes.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucnv_convert("UTF-8", "windows-1250", out.data(), static_cast<int32_t>(out.size()),
                                  bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // On a conversion error the raw bytes are kept, so the answer is not lost.
    if (U_FAILURE(status)) return std::string(bytes);
    out.resize(length);
    return out;
}

void AddSorted(std::vector<std::string>& names, const std::string& name) {
    auto less = [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; };
    // Binary search for the first name not below the new one; an equal name by CompareText there
    // means it is already listed, so "pc\sqlexpress" is not added next to "PC\SQLEXPRESS".
    auto at = std::lower_bound(names.begin(), names.end(), name, less);
    if (at == names.end() || CompareText(*at, name) != 0) names.insert(at, name);
}

// Splits at every occurrence of the separator, keeping empty parts.
std::vector<std::string> SplitAt(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Example: "a;;b;;" split at ";;" gives "a", "b" and an empty last part, which
    // ParseSqlBrowserReply skips.
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
         start = at + separator.size())
        parts.emplace_back(text.substr(start, at - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

void AddRecord(const std::string& record, std::vector<std::string>& names) {
    std::vector<std::string> fields = SplitAt(record, ";");
    std::string server, instance;
    // Fields alternate name and value: "ServerName;PC;InstanceName;SQLEXPRESS" gives server "PC"
    // and instance "SQLEXPRESS", so the name "PC\SQLEXPRESS"; a trailing name without its value is
    // ignored.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (SameText(fields[i], "ServerName")) server = Trim(fields[i + 1]);
        if (SameText(fields[i], "InstanceName")) instance = Trim(fields[i + 1]);
    }
    if (server.empty()) return;
    // An empty instance name or MSSQLSERVER is listed by the server name alone.
    if (instance.empty() || SameText(instance, "MSSQLSERVER"))
        AddSorted(names, server);
    else
        AddSorted(names, server + "\\" + instance);
}

class TUdpSocket {
public:
    // The destructor closes the socket, so an exception thrown later in ListInstances does not
    // leave it open.
    TUdpSocket() : FHandle(socket(AF_INET, SOCK_DGRAM, 0)) {
        if (FHandle < 0) throw ESqlServerBrowser(Format("Nie można utworzyć gniazda UDP (błąd %d).", errno));
    }
    ~TUdpSocket() { close(FHandle); }
    int Handle() const { return FHandle; }

private:
    int FHandle;
};

bool SendRequest(int handle, const std::string& address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // inet_pton returns 1 only for a valid dotted IPv4 address; errno is set so that ListInstances
    // reports a bad address like any send failure.
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) {
        errno = EINVAL;
        return false;
    }
    const char request = 0x02;
    // True only when the single byte was sent.
    return sendto(handle, &request, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1;
}

// Waits until a datagram can be read, at most AMs milliseconds; false on time-out or failure.
bool WaitReadable(int handle, int64_t ms) {
    pollfd entry{handle, POLLIN, 0};
    // Readable only when poll reports POLLIN; a poll error or an error event alone counts as not
    // readable and ends the read loop.
    return poll(&entry, 1, static_cast<int>(ms)) > 0 && (entry.revents & POLLIN) != 0;
}

}  // namespace

void ParseSqlBrowserReply(std::string_view ADatagram, std::vector<std::string>& ANames) {
    // The answer must start with byte 0x05, followed by a two-byte little-endian length; shorter
    // datagrams and any other first byte are ignored.
    if (ADatagram.size() <= 2 || static_cast<unsigned char>(ADatagram[0]) != 0x05) return;
    size_t length =
        static_cast<unsigned char>(ADatagram[1]) | (static_cast<unsigned char>(ADatagram[2]) << 8);
    // Example: the bytes 05 10 00 give length 16, so the datagram needs at least 19 bytes;
    // anything after the declared length is ignored.
    if (length < 1 || ADatagram.size() < 3 + length) return;
    for (const std::string& record : SplitAt(FromAnsi(ADatagram.substr(3, length)), ";;"))
        if (!record.empty()) AddRecord(record, ANames);
}

namespace SqlServerBrowserDetail {

void ListInstances(std::vector<std::string>& AList, int ATimeoutMs,
                   const std::vector<std::string>& AAddresses, uint16_t APort) {
    TUdpSocket socket;
    int on = 1;
    setsockopt(socket.Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    int sent = 0;
    int lastError = 0;
    for (const std::string& address : AAddresses) {
        if (SendRequest(socket.Handle(), address, APort))
            ++sent;
        else
            lastError = errno;
    }
    // It is an error only when the send to every address fails; one reachable address is enough,
    // and lastError keeps the errno of the last failure.
    if (sent == 0)
        throw ESqlServerBrowser(
            Format("Nie można wysłać zapytania do SQL Server Browser (błąd %d).", lastError));
    std::vector<std::string> names;
    // 65535 bytes hold any UDP datagram whole, so no answer is cut short.
    std::string buffer(BufferSize, '\0');
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        auto passed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The remaining time is measured from a single start, so the whole read lasts at most
        // ATimeoutMs however many answers arrive; with 1000 ms and 700 ms passed, poll waits at
        // most 300 ms.
        int64_t remaining = ATimeoutMs - passed.count();
        if (remaining <= 0 || !WaitReadable(socket.Handle(), remaining)) break;
        ssize_t got = recv(socket.Handle(), buffer.data(), buffer.size(), 0);
        // A receive error ends the search with the names found so far instead of raising.
        if (got < 0) break;
        if (got == 0) continue;
        ParseSqlBrowserReply(std::string_view(buffer.data(), static_cast<size_t>(got)), names);
    }
    // The new names are sorted among themselves and appended after AList's existing lines, which
    // are left as they are.
    AList.insert(AList.end(), names.begin(), names.end());
}

}  // namespace SqlServerBrowserDetail

void ListSqlServerInstances(std::vector<std::string>& AList, int ATimeoutMs) {
    // The whole local network first, then this machine.
    SqlServerBrowserDetail::ListInstances(AList, ATimeoutMs, {"255.255.255.255", "127.0.0.1"}, BrowserPort);
}
