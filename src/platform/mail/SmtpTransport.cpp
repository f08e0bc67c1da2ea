// SMTP over libcurl. The server's replies are watched through curl's debug channel (incoming lines
// only, plus the first word of each command, never its arguments) so that a refusal can be described
// with the reply that caused it.
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/mail/CdoMail.h"
#include "platform/mail/MimeMessage.h"

namespace Mail {

namespace {

// Process-wide settings, replaced whole by SetSmtpOptions and copied out whole by SmtpOptions.
std::mutex OptionsLock;
TSmtpOptions Options;

// Set per thread by TSendCancelScope; a send picks up the flag of the scope active on its own
// thread, or none.
thread_local const std::atomic<bool>* CancelFlag = nullptr;

// Counted in UTF-16 units by ShownReply.
constexpr size_t MaxReplyShown = 300;

// One deleter type for the three libcurl handle kinds, picked by overload on the pointer type.
struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

void CheckCurlUsable() {
    static std::once_flag once;
    static CURLcode initialised = CURLE_OK;
    // curl_global_init runs once per process; its result is kept, so every later call fails the
    // same way when it failed.
    std::call_once(once, [] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (initialised != CURLE_OK) throw EMailUnavailable("biblioteka libcurl nie daje się uruchomić.");
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    bool smtp = false, smtps = false;
    // Both schemes and TLS are required, since a send may use smtps or STARTTLS depending on
    // configuration.
    for (const char* const* p = info->protocols; p && *p; ++p) {
        smtp = smtp || std::string_view(*p) == "smtp";
        smtps = smtps || std::string_view(*p) == "smtps";
    }
    if (!smtp || !smtps || !(info->features & CURL_VERSION_SSL))
        throw EMailUnavailable("biblioteka libcurl nie obsługuje poczty SMTP z szyfrowaniem.");
}

// An address for MAIL FROM or RCPT TO: nothing that could end the command or add another.
void CheckEnvelopeAddress(const std::string& AAddress) {
    // Refuses an empty address and any space, control character, DEL or angle bracket, which could
    // close the <...> wrapper or end the command line. Example: "a b@c" is refused.
    bool clean = !AAddress.empty();
    for (unsigned char c : AAddress) clean = clean && c > 0x20 && c != 0x7F && c != '<' && c != '>';
    if (!clean) {
        std::string shown;
        // Control characters are shown as ? so the error text stays on one line.
        for (unsigned char c : AAddress) shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        throw EMailComposeError(Format("Nieprawidłowy adres e-mail: „%s”.", shown));
    }
}

std::vector<std::string> Recipients(const TCdoMessage& AMessage) {
    std::vector<std::string> recipients;
    // To, CC and BCC all become envelope recipients; this is the only place BCC is used.
    for (const std::string* list : {&AMessage.To, &AMessage.CC, &AMessage.BCC})
        for (const TMailbox& mailbox : ParseMailboxList(*list)) {
            CheckEnvelopeAddress(mailbox.Address);
            // Duplicates are compared with SameText; the first spelling and the order of first
            // appearance are kept.
            const bool known = std::any_of(recipients.begin(), recipients.end(),
                                           [&](const std::string& r) { return SameText(r, mailbox.Address); });
            if (!known) recipients.push_back(mailbox.Address);
        }
    // A message with no addresses fails before any connection is made.
    if (recipients.empty()) throw EMailComposeError("Wiadomość nie ma odbiorcy.");
    return recipients;
}

// What one exchange saw and where it stands.
struct TExchange {
    // The composed message text that ReadBody uploads.
    std::string Body;
    // Bytes handed to libcurl so far; RaiseRefusal treats a value above 0 as a failure during the
    // upload.
    size_t Sent = 0;
    std::string Reply;          // the server's last complete reply, lines joined by a blank
    std::string PendingReply;   // a multi-line reply being read
    std::string LastCommand;    // the verb of the last command ("MAIL", "RCPT", ...)
    std::string FailedCommand;  // the command of the first refusal (a 4xx or 5xx reply) and the reply
    std::string FailedReply;
    const std::atomic<bool>* Cancel = nullptr;
};

size_t ReadBody(char* ABuffer, size_t ASize, size_t ACount, void* AExchange) {
    auto* exchange = static_cast<TExchange*>(AExchange);
    // Copies at most the buffer's size from what remains; returning 0 once Sent reaches the end
    // tells libcurl the body is complete.
    const size_t n = std::min(ASize * ACount, exchange->Body.size() - exchange->Sent);
    std::copy_n(exchange->Body.data() + exchange->Sent, n, ABuffer);
    exchange->Sent += n;
    return n;
}

int Watch(CURL*, curl_infotype AType, char* AData, size_t ASize, void* AExchange) {
    auto* exchange = static_cast<TExchange*>(AExchange);
    std::string line(AData, ASize);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A line whose verb is not in the list leaves LastCommand unchanged, so an AUTH continuation
    // line still counts as AUTH.
    if (AType == CURLINFO_HEADER_OUT) {
        // Login continuation lines carry credentials: only known verbs are kept.
        const std::string verb = AsciiUpperCase(line.substr(0, line.find(' ')));
        for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"})
            if (verb == known) exchange->LastCommand = verb;
    } else if (AType == CURLINFO_HEADER_IN) {
        if (!exchange->PendingReply.empty()) exchange->PendingReply += ' ';
        exchange->PendingReply += line;
        // A hyphen after the three-digit code marks a line that is not the last of its reply.
        // Example: "250-SIZE" then "250 OK" give the Reply "250-SIZE 250 OK".
        const bool more = line.size() >= 4 && line[3] == '-';
        if (!more) {
            exchange->Reply = std::move(exchange->PendingReply);
            exchange->PendingReply.clear();
            // Only the first 4xx or 5xx reply is kept, together with the verb in force at the
            // time, so the replies that follow cannot hide the cause.
            const bool refusal = !exchange->Reply.empty() && (exchange->Reply[0] == '4' || exchange->Reply[0] == '5');
            if (refusal && exchange->FailedReply.empty()) {
                exchange->FailedReply = exchange->Reply;
                exchange->FailedCommand = exchange->LastCommand;
            }
        }
    }
    // libcurl requires the debug callback to return 0.
    return 0;
}

int Progress(void* AExchange, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* exchange = static_cast<TExchange*>(AExchange);
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which RaiseRefusal
    // reports as stopping; without a flag nothing is aborted here.
    return exchange->Cancel && exchange->Cancel->load() ? 1 : 0;
}

std::string ShownReply(const std::string& AReply) {
    std::string shown;
    // Control characters become spaces; more than 300 UTF-16 units are cut and an ellipsis is
    // added.
    for (unsigned char c : AReply) shown += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
    shown = Trim(shown);
    return Utf16Length(shown) > int(MaxReplyShown) ? Utf16Left(shown, MaxReplyShown) + "…" : shown;
}

std::string WithReply(const std::string& AText, const std::string& AReply) {
    const std::string reply = ShownReply(AReply);
    // An empty reply leaves only the text and a full stop.
    return reply.empty() ? AText + "." : AText + " (odpowiedź serwera: " + reply + ").";
}

[[noreturn]] void RaiseRefusal(CURLcode ACode, const TExchange& AExchange, const std::string& AServer,
                               int APort) {
    const std::string where = Format("%s (port %d)", AServer, APort);
    // The first refusal is preferred; without one, the last reply and command show where the
    // exchange ended.
    const std::string& reply = AExchange.FailedReply.empty() ? AExchange.Reply : AExchange.FailedReply;
    const std::string& command = AExchange.FailedReply.empty() ? AExchange.LastCommand : AExchange.FailedCommand;
    // Transport-level codes are described by the code alone; any other code falls through to a
    // message chosen by the command that was refused.
    switch (ACode) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_FAILED_INIT:
        case CURLE_NOT_BUILT_IN:
        case CURLE_OUT_OF_MEMORY:
            throw EMailUnavailable(std::string(curl_easy_strerror(ACode)) + ".");
        case CURLE_URL_MALFORMAT:
            throw EMailTransportError(Format("Nieprawidłowa nazwa serwera poczty „%s”.", AServer));
        case CURLE_COULDNT_RESOLVE_HOST:
            throw EMailTransportError(Format("Nie znaleziono serwera poczty „%s”.", AServer));
        case CURLE_COULDNT_CONNECT:
            throw EMailTransportError("Nie można połączyć się z serwerem poczty " + where + ".");
        case CURLE_OPERATION_TIMEDOUT:
            throw EMailTransportError("Serwer poczty " + where + " nie odpowiedział w wyznaczonym czasie.");
        case CURLE_PEER_FAILED_VERIFICATION:
            throw EMailTransportError("Certyfikat serwera poczty " + where +
                                      " nie jest zaufany albo wystawiono go dla innego serwera.");
        case CURLE_USE_SSL_FAILED:
            // The reply is shown only when it answered STARTTLS, since any other reply would not
            // explain this failure.
            throw EMailTransportError(
                WithReply("Serwer poczty " + where + " nie zgodził się na szyfrowanie połączenia (STARTTLS)",
                          command == "STARTTLS" ? reply : ""));
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            throw EMailTransportError("Nie udało się nawiązać szyfrowanego połączenia z serwerem poczty " +
                                      where + ".");
        case CURLE_LOGIN_DENIED:
            throw EMailTransportError(WithReply("Serwer poczty odrzucił logowanie", reply));
        case CURLE_ABORTED_BY_CALLBACK:
            throw EMailTransportError("Wysyłkę przerwano, bo serwer jest zatrzymywany.");
        default:
            break;
    }
    // MAIL and RCPT are checked first, so a refused address is not reported as a refused message
    // or login.
    if (command == "MAIL")
        throw EMailTransportError(WithReply("Serwer poczty odrzucił adres nadawcy", reply));
    if (command == "RCPT")
        throw EMailTransportError(WithReply("Serwer poczty odrzucił adres odbiorcy", reply));
    // Sent above 0 means the upload had begun, so a failure with no other known command is charged
    // to the message.
    if (command == "DATA" || AExchange.Sent > 0)
        throw EMailTransportError(WithReply("Serwer poczty odrzucił wiadomość", reply));
    if (command == "AUTH") throw EMailTransportError(WithReply("Serwer poczty odrzucił logowanie", reply));
    throw EMailTransportError(WithReply("Połączenie z serwerem poczty " + where + " zostało przerwane", reply));
}

// The name this machine gives in EHLO.
std::string HeloName() {
    char name[256] = {};
    // The buffer starts zeroed and gethostname is given one byte less, so the name always ends in
    // a null even when cut short.
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    std::string clean;
    // Only letters, digits, hyphen and dot are kept, so the name fits both the URL path and the
    // EHLO line.
    for (char c : std::string(name))
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.')
            clean += c;
    return clean.empty() ? "localhost" : clean;
}

std::unique_ptr<CURLU, TCurlDeleter> ServerUrl(const std::string& AServer, int APort, bool AImplicitTls) {
    std::unique_ptr<CURLU, TCurlDeleter> url(curl_url());
    if (!url) throw EMailUnavailable(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
    // An unbracketed server name with a colon is taken as an IPv6 literal and bracketed. Example:
    // "::1" becomes "[::1]".
    const bool ipv6 = AServer.find(':') != std::string::npos && AServer.front() != '[';
    const std::string host = ipv6 ? "[" + AServer + "]" : AServer;
    // libcurl takes the name it sends in EHLO from the URL path, hence the "/" plus HeloName.
    if (curl_url_set(url.get(), CURLUPART_SCHEME, AImplicitTls ? "smtps" : "smtp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, std::to_string(APort).c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, ("/" + HeloName()).c_str(), 0) != CURLUE_OK)
        throw EMailTransportError(Format("Nieprawidłowa nazwa serwera poczty „%s”.", AServer));
    return url;
}

// The system's trusted certificates followed by the extra ones: a CA file given to libcurl would
// otherwise replace the system store.
std::string TrustedCertificates(CURL* ACurl, const std::string& AExtraFile) {
    std::string pem;
    char* systemFile = nullptr;
    // The default CA bundle libcurl reports is included only if that file exists; a read error on
    // it is not caught here.
    if (curl_easy_getinfo(ACurl, CURLINFO_CAINFO, &systemFile) == CURLE_OK && systemFile &&
        FileExists(systemFile))
        pem = ReadFileBytes(systemFile) + "\n";
    try {
        // Only a failure to read the extra file is turned into a mail error.
        return pem + ReadFileBytes(AExtraFile);
    } catch (const Exception& e) {
        throw EMailTransportError("Nie można odczytać pliku zaufanych certyfikatów poczty: " + e.Message());
    }
}

}  // namespace

void SetSmtpOptions(const TSmtpOptions& AOptions) {
    std::lock_guard lock(OptionsLock);
    Options = AOptions;
}

TSmtpOptions SmtpOptions() {
    std::lock_guard lock(OptionsLock);
    return Options;
}

// Scopes nest on one thread: the constructor saves the previous flag, and the destructor puts it
// back.
TSendCancelScope::TSendCancelScope(const std::atomic<bool>& AFlag) : FPrevious(CancelFlag) {
    CancelFlag = &AFlag;
}

TSendCancelScope::~TSendCancelScope() {
    CancelFlag = FPrevious;
}

void SendCdoMessage(const TCdoMessage& AMessage) {
    const TCdoConfiguration& config = AMessage.Configuration;
    if (config.SendUsing != 2)
        throw EMailComposeError("Obsługiwana jest tylko wysyłka przez serwer SMTP w sieci (sendusing 2).");
    // One copy of the options serves the whole send, so a concurrent SetSmtpOptions cannot change
    // it midway.
    const TSmtpOptions options = SmtpOptions();
    const std::string server = Trim(config.SmtpServer);
    const TMailbox from = ParseMailbox(AMessage.From);
    // Addresses are checked and the text is composed before libcurl is touched, so these errors
    // come out with no connection attempt.
    CheckEnvelopeAddress(from.Address);
    const std::vector<std::string> recipients = Recipients(AMessage);
    TExchange exchange;
    exchange.Body = ComposeMimeMessage(AMessage);
    // Copied from the calling thread here, because Progress runs with only the exchange to hand.
    exchange.Cancel = CancelFlag;

    CheckCurlUsable();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw EMailUnavailable("biblioteka libcurl nie utworzyła połączenia.");
    // smtps is used only when SSL is asked for and the port equals ImplicitTlsPort; otherwise
    // SmtpUseSsl means STARTTLS, which CURLUSESSL_ALL makes mandatory.
    const bool implicitTls = config.SmtpUseSsl && config.SmtpServerPort == options.ImplicitTlsPort;
    const bool login = config.SmtpAuthenticate == 1 && !config.SendUserName.empty();
    auto url = ServerUrl(server, config.SmtpServerPort, implicitTls);
    std::unique_ptr<curl_slist, TCurlDeleter> rcpt;
    for (const std::string& r : recipients) {
        // curl_slist_append returns the list head, the same pointer rcpt already holds after the
        // first item; releasing before reset keeps the list from being freed, and on null rcpt
        // still owns the old list.
        curl_slist* list = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
        if (!list) throw EMailUnavailable(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
        rcpt.release();
        rcpt.reset(list);
    }
    const std::string mailFrom = "<" + from.Address + ">";
    // A positive option overrides the message's SmtpConnectionTimeout, which is in seconds.
    // Example: option 0 and timeout 30 give 30000 ms.
    const long connectMs =
        options.ConnectTimeoutMs > 0 ? options.ConnectTimeoutMs : long(config.SmtpConnectionTimeout) * 1000;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_CURLU, url.get());
    // Limits libcurl to the two SMTP schemes, so the URL cannot lead to another protocol.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // An empty string turns proxies off, including any taken from environment variables.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Stops libcurl from using signals, as it must when it runs on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(exchange.Body.size()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(options.MessageTimeoutMs));
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);  // into Watch, not to the standard error
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Watch);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &exchange);
    // libcurl calls the transfer-info function only while NOPROGRESS is off, so Progress can see
    // the cancel flag only with this setting.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);
    // No password in the clear: a login needs an encrypted link unless the ini file allows it.
    if (!implicitTls && (config.SmtpUseSsl || (login && !options.AllowPlainLogin)))
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // These settings cover both smtps and STARTTLS links; VERIFYHOST 2 also checks that the
    // certificate names the host.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, options.VerifyCertificate ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, options.VerifyCertificate ? 2L : 0L);
    std::string trusted;
    if (!options.CaFile.empty()) {
        // trusted must outlive curl_easy_perform, because with CURL_BLOB_NOCOPY libcurl keeps only
        // the pointer.
        trusted = TrustedCertificates(c, options.CaFile);
        curl_blob blob{trusted.data(), trusted.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, config.SendUserName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, config.SendPassword.c_str());
        // Limits the login mechanisms libcurl may choose to LOGIN and PLAIN.
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN;AUTH=PLAIN");
    }
    const CURLcode result = curl_easy_perform(c);
    // Any libcurl failure becomes an exception; success returns with nothing.
    if (result != CURLE_OK) RaiseRefusal(result, exchange, server, config.SmtpServerPort);
}

}  // namespace Mail
