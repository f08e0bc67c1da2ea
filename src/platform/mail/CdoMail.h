#pragma once
// The mail layer in place of CDO: a message that carries CDO's configuration and message fields, sent
// over SMTP by libcurl. UseSsl means TLS from the first byte on the implicit-TLS port (465) and required
// STARTTLS on any other; the server's certificate and name are verified. A login is sent only over an
// encrypted link unless the options allow otherwise. The password never appears in a message or error.
// Thread-safe: each send uses its own connection.
#include <atomic>
#include <string>
#include <vector>

#include "core/Exception.h"

namespace Mail {

// The server or the network refused: connection, TLS, login, sender, recipient, message or time-out.
// The message is a Polish sentence that quotes the server's reply where there was one.
QUILL_DECLARE_EXCEPTION(EMailTransportError, Exception);
// The message cannot be put together (an unreadable attachment, an address with control characters).
QUILL_DECLARE_EXCEPTION(EMailComposeError, Exception);
// libcurl cannot send mail on this system (no SMTP or TLS support, no handle).
QUILL_DECLARE_EXCEPTION(EMailUnavailable, Exception);

// CDO's SMTP configuration fields.
struct TCdoConfiguration {
    int SendUsing = 2;  // 2: through an SMTP server on the network, the only way supported
    std::string SmtpServer;
    int SmtpServerPort = 25;
    bool SmtpUseSsl = false;
    int SmtpConnectionTimeout = 30;  // seconds
    int SmtpAuthenticate = 0;        // 1: basic login (LOGIN or PLAIN, as the server offers)
    std::string SendUserName;
    std::string SendPassword;
};

// CDO's message fields. Address fields are lists ("," or ";" between items), each item an address or
// "Name <address>". BCC gets the message without a header naming it.
struct TCdoMessage {
    TCdoConfiguration Configuration;
    std::string BodyPartCharset = "utf-8";
    std::string From;
    std::string To;
    std::string CC;
    std::string BCC;
    std::string Subject;
    std::string TextBody;  // plain text; line ends become CR LF
    std::string TextBodyPartCharset = "utf-8";
    std::vector<std::string> Attachments;  // file paths, sent in this order

    void AddAttachment(const std::string& APath) { Attachments.push_back(APath); }
};

// What the server's own ini file decides about mail, and the test seams.
struct TSmtpOptions {
    std::string CaFile;             // further trusted certificates (PEM), besides the system store
    bool VerifyCertificate = true;  // the server's certificate chain and name
    bool AllowPlainLogin = false;   // with UseSsl off, a login over a link STARTTLS did not encrypt
    int ImplicitTlsPort = 465;      // UseSsl on this port: TLS from the first byte
    int ConnectTimeoutMs = 0;       // 0: the configuration's SmtpConnectionTimeout
    int MessageTimeoutMs = 30000;   // the whole exchange of one message
};

// Process-wide; set at start, read by every send.
void SetSmtpOptions(const TSmtpOptions& AOptions);
TSmtpOptions SmtpOptions();

// Sends the message over SMTP; raises EMailComposeError, EMailTransportError or EMailUnavailable.
void SendCdoMessage(const TCdoMessage& AMessage);

// While one lives on a thread, a send on that thread gives up as soon as the flag turns true (it then
// raises EMailTransportError).
class TSendCancelScope {
public:
    explicit TSendCancelScope(const std::atomic<bool>& AFlag);
    ~TSendCancelScope();
    TSendCancelScope(const TSendCancelScope&) = delete;
    TSendCancelScope& operator=(const TSendCancelScope&) = delete;

private:
    const std::atomic<bool>* FPrevious;
};

}  // namespace Mail
