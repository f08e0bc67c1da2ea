// Sending through the SMTP layer to a real server on loopback: plain, STARTTLS and implicit TLS, with
// and without a login, and the refusals a user can meet, each described in Polish.
#include <gtest/gtest.h>

#include "core/FileUtils.h"
#include "platform/crypto/Crypto.h"
#include "platform/mail/CdoMail.h"
#include "platform/mail/SmtpTestServer.h"

using namespace Mail;
using MailTest::TSmtpServer;
using MailTest::operator+;

namespace {

class SmtpSend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Folder = new e2e::TTempDir();
        ASSERT_TRUE(MailTest::MakeServerCertificate(Folder->Path(), "server", "IP:127.0.0.1,DNS:localhost"));
        ASSERT_TRUE(MailTest::MakeServerCertificate(Folder->Path(), "other", "DNS:poczta.example"));
    }
    // Folder is a raw static pointer created in SetUpTestSuite, so it is deleted here after the
    // last test.
    static void TearDownTestSuite() {
        delete Folder;
        Folder = nullptr;
    }
    // Options are reset before and after each test, so a CA file, implicit port or verification
    // switch set by one test never reaches the next.
    void SetUp() override { SetSmtpOptions(TSmtpOptions()); }
    void TearDown() override { SetSmtpOptions(TSmtpOptions()); }

    // Arguments for a TLS server using the certificate and key of the given stem.
    static std::vector<std::string> TlsArgs(const std::string& AMode, const std::string& AStem = "server") {
        return {"--mode", AMode, "--cert", Folder->File(AStem + ".pem"), "--key", Folder->File(AStem + ".key")};
    }
    // Trusts a test certificate; with AImplicitPort the server's port is the implicit-TLS port.
    static void TrustTestCertificate(int AImplicitPort = 465, const std::string& AStem = "server") {
        TSmtpOptions options;
        options.CaFile = Folder->File(AStem + ".pem");
        // With the default 465 a test server on its random port is spoken to with STARTTLS;
        // passing that server's port makes the client use implicit TLS there.
        options.ImplicitTlsPort = AImplicitPort;
        SetSmtpOptions(options);
    }
    // A login is configured only when AUser is non-empty; otherwise the message is sent without
    // authentication.
    static TCdoMessage Message(int APort, bool AUseSsl = false, const std::string& AUser = "",
                               const std::string& APassword = "") {
        TCdoMessage m;
        m.Configuration.SmtpServer = "127.0.0.1";
        m.Configuration.SmtpServerPort = APort;
        m.Configuration.SmtpUseSsl = AUseSsl;
        if (!AUser.empty()) {
            m.Configuration.SmtpAuthenticate = 1;
            m.Configuration.SendUserName = AUser;
            m.Configuration.SendPassword = APassword;
        }
        m.From = "\"Firma Testowa\" <firma@x.pl>";
        m.To = "jan@x.pl";
        m.Subject = "Test";
        m.TextBody = "Dzień dobry,\r\n\r\nTreść.";
        return m;
    }
    // Turns a send into one comparable text: "<class>: <message>" for any Exception, or "<sent>"
    // when nothing was thrown.
    static std::string ErrorOf(const TCdoMessage& AMessage) {
        try {
            SendCdoMessage(AMessage);
        } catch (const Exception& e) {
            return std::string(e.ClassName()) + ": " + e.Message();
        }
        return "<sent>";
    }

    static e2e::TTempDir* Folder;
};
e2e::TTempDir* SmtpSend::Folder = nullptr;

TEST_F(SmtpSend, PlainServer_GetsHeadersEnvelopeAndUtf8BodyWithBlindCopyOnlyInEnvelope) {
    TSmtpServer server({});
    TCdoMessage m = Message(server.Port());
    m.From = "\"Spółka Łąka\" <firma@x.pl>";
    m.To = " jan@x.pl ; anna@x.pl,,";
    m.CC = "kadry@x.pl";
    m.BCC = "firma@x.pl";
    m.Subject = "Wniosek urlopowy WU/1/2025 do decyzji - Kowalski Jan, zażółć gęślą jaźń, "
                "a temat jest na tyle długi, że musi zająć kilka słów zakodowanych";
    m.TextBody = "Dzień dobry,\n\nLinia druga ąęśćżźńłó.\r\n--\r\nKoniec";
    SendCdoMessage(m);

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& r = messages[0];
    // The envelope sender is the bare address, without the display name.
    EXPECT_EQ(r.From, "firma@x.pl");
    // The envelope lists To, Cc and then Bcc, with spaces and empty entries dropped; Bcc never
    // appears as a header.
    EXPECT_EQ(r.Recipients, (std::vector<std::string>{"jan@x.pl", "anna@x.pl", "kadry@x.pl", "firma@x.pl"}));
    EXPECT_EQ(r.HeaderValues("From"), std::vector<std::string>{"Spółka Łąka <firma@x.pl>"});
    EXPECT_EQ(r.HeaderValues("To"), std::vector<std::string>{"jan@x.pl, anna@x.pl"});
    EXPECT_EQ(r.HeaderValues("Cc"), std::vector<std::string>{"kadry@x.pl"});
    EXPECT_TRUE(r.HeaderValues("Bcc").empty());
    // The long subject is folded into several encoded words yet decodes back to the same text.
    EXPECT_EQ(r.HeaderValues("Subject"), std::vector<std::string>{m.Subject});
    EXPECT_EQ(r.HeaderValues("Date").size(), 1u);
    EXPECT_EQ(r.HeaderValues("Message-ID").size(), 1u);
    EXPECT_EQ(r.BodyType, "text/plain");
    EXPECT_EQ(r.BodyCharset, "utf-8");
    EXPECT_EQ(r.HeaderValues("Content-Transfer-Encoding"), std::vector<std::string>{"base64"});
    // Lone "\n" line ends in the body are sent as "\r\n", while existing "\r\n" stays as it is.
    EXPECT_EQ(r.Body, "Dzień dobry,\r\n\r\nLinia druga ąęśćżźńłó.\r\n--\r\nKoniec");
}

TEST_F(SmtpSend, CrLfInSubjectOrNameStaysInsideOneHeader) {
    TSmtpServer server({});
    TCdoMessage m = Message(server.Port());
    m.From = "\"Firma\r\nBcc: zly@x.pl\" <firma@x.pl>";
    m.Subject = "Urlop\r\nBcc: zly@x.pl\r\n\r\nInna treść";
    SendCdoMessage(m);

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // CR and LF are removed, so the injected "Bcc:" stays text inside Subject and From and no
    // extra header or recipient appears.
    EXPECT_EQ(messages[0].HeaderValues("Subject"), std::vector<std::string>{"UrlopBcc: zly@x.plInna treść"});
    EXPECT_EQ(messages[0].HeaderValues("From"), std::vector<std::string>{"\"FirmaBcc: zly@x.pl\" <firma@x.pl>"});
    EXPECT_TRUE(messages[0].HeaderValues("Bcc").empty());
    EXPECT_EQ(messages[0].Recipients, std::vector<std::string>{"jan@x.pl"});
    EXPECT_EQ(messages[0].Body, "Dzień dobry,\r\n\r\nTreść.");
}

TEST_F(SmtpSend, AddressThatWouldAddAnSmtpCommandIsRefusedBeforeConnecting) {
    TSmtpServer server({});
    TCdoMessage m = Message(server.Port());
    m.To = "jan@x.pl>\r\nRCPT TO:<zly@x.pl";
    EXPECT_EQ(ErrorOf(m), "EMailComposeError: Nieprawidłowy adres e-mail: „jan@x.pl>??RCPT TO:<zly@x.pl”.");
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpSend, StartTlsWithLogin_OnAnyPortButTheImplicitOne) {
    // The server's random port is not the implicit port 465, so the client must upgrade with
    // STARTTLS before logging in.
    TSmtpServer server(TlsArgs("starttls") + std::vector<std::string>{"--login", "jan:tajne hasło"});
    TrustTestCertificate();
    SendCdoMessage(Message(server.Port(), true, "jan", "tajne hasło"));
    EXPECT_EQ(server.Messages().size(), 1u);
    // The client may pick PLAIN or LOGIN, so either log line passes.
    EXPECT_TRUE(server.AuthLog() == "PLAIN jan\n" || server.AuthLog() == "LOGIN jan\n") << server.AuthLog();
}

TEST_F(SmtpSend, StartTlsWithoutLogin) {
    TSmtpServer server(TlsArgs("starttls"));
    TrustTestCertificate();
    SendCdoMessage(Message(server.Port(), true));
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(SmtpSend, ImplicitTlsOnTheImplicitPort_WithAndWithoutLogin) {
    {
        TSmtpServer server(TlsArgs("tls") + std::vector<std::string>{"--login", "jan:haslo"});
        TrustTestCertificate(server.Port());
        SendCdoMessage(Message(server.Port(), true, "jan", "haslo"));
        EXPECT_EQ(server.Messages().size(), 1u);
        EXPECT_NE(server.AuthLog(), "");
    }
    {
        TSmtpServer server(TlsArgs("tls"));
        TrustTestCertificate(server.Port());
        SendCdoMessage(Message(server.Port(), true));
        EXPECT_EQ(server.Messages().size(), 1u);
    }
}

TEST_F(SmtpSend, UntrustedCertificateIsRefusedUnlessVerificationIsOff) {
    TSmtpServer server(TlsArgs("tls"));
    // No CaFile is set, so the self-signed certificate is not trusted.
    TSmtpOptions options;
    options.ImplicitTlsPort = server.Port();
    SetSmtpOptions(options);
    EXPECT_EQ(ErrorOf(Message(server.Port(), true)),
              "EMailTransportError: Certyfikat serwera poczty 127.0.0.1 (port " + std::to_string(server.Port()) +
                  ") nie jest zaufany albo wystawiono go dla innego serwera.");
    EXPECT_TRUE(server.Messages().empty());

    // The same server then accepts the message once verification is off.
    options.VerifyCertificate = false;
    SetSmtpOptions(options);
    SendCdoMessage(Message(server.Port(), true));
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(SmtpSend, TrustedCertificateForAnotherNameIsRefused) {
    TSmtpServer server(TlsArgs("tls", "other"));
    TrustTestCertificate(server.Port(), "other");
    EXPECT_EQ(ErrorOf(Message(server.Port(), true)),
              "EMailTransportError: Certyfikat serwera poczty 127.0.0.1 (port " + std::to_string(server.Port()) +
                  ") nie jest zaufany albo wystawiono go dla innego serwera.");
    EXPECT_TRUE(server.Messages().empty());
}

TEST_F(SmtpSend, LoginOverPlainLinkIsRefusedWithoutSendingThePassword) {
    // The server offers a login on an unencrypted link and has no STARTTLS.
    TSmtpServer server({"--login", "jan:haslo", "--auth-over-plain"});
    EXPECT_EQ(ErrorOf(Message(server.Port(), false, "jan", "haslo")),
              "EMailTransportError: Serwer poczty 127.0.0.1 (port " + std::to_string(server.Port()) +
                  ") nie zgodził się na szyfrowanie połączenia (STARTTLS).");
    // An empty auth log shows the client stopped before sending any credentials.
    EXPECT_EQ(server.AuthLog(), "");
    EXPECT_TRUE(server.Messages().empty());

    // AllowPlainLogin then lets the same server receive the login and the message.
    TSmtpOptions options;
    options.AllowPlainLogin = true;  // PocztaLogowanieBezSzyfrowania=1
    SetSmtpOptions(options);
    SendCdoMessage(Message(server.Port(), false, "jan", "haslo"));
    EXPECT_NE(server.AuthLog(), "");
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(SmtpSend, RefusalsAreDescribedWithTheServersReply) {
    TSmtpServer tls(TlsArgs("starttls") + std::vector<std::string>{"--login", "jan:haslo"});
    TSmtpServer plain({"--refuse-rcpt", "nikt@"});
    TrustTestCertificate();
    const std::string tlsPort = std::to_string(tls.Port()), plainPort = std::to_string(plain.Port());

    // The server refuses only the second recipient.
    TCdoMessage refusedRecipient = Message(plain.Port());
    refusedRecipient.To = "jan@x.pl; nikt@x.pl";
    TCdoMessage wrongPassword = Message(tls.Port(), true, "jan", "zle");
    TCdoMessage noStartTls = Message(plain.Port(), true);
    // A free port where no server was started, so the connection is refused.
    TCdoMessage nobodyListens = Message(e2e::FreePort());
    TCdoMessage badHost = Message(plain.Port());
    // A host name with "@" and "/" is refused as invalid before any connection.
    badHost.Configuration.SmtpServer = "serwer@zly/host";

    const struct {
        const char* Case;
        TCdoMessage Message;
        std::string Error;
    } cases[] = {
        {"recipient", refusedRecipient,
         "EMailTransportError: Serwer poczty odrzucił adres odbiorcy (odpowiedź serwera: 550 5.1.1 Skrzynka "
         "nie istnieje)."},
        {"wrong password", wrongPassword,
         "EMailTransportError: Serwer poczty odrzucił logowanie (odpowiedź serwera: 535 5.7.8 Authentication "
         "credentials invalid)."},
        {"no STARTTLS", noStartTls,
         "EMailTransportError: Serwer poczty 127.0.0.1 (port " + plainPort +
             ") nie zgodził się na szyfrowanie połączenia (STARTTLS)."},
        {"nobody listens", nobodyListens,
         "EMailTransportError: Nie można połączyć się z serwerem poczty 127.0.0.1 (port " +
             std::to_string(nobodyListens.Configuration.SmtpServerPort) + ")."},
        {"bad host", badHost, "EMailTransportError: Nieprawidłowa nazwa serwera poczty „serwer@zly/host”."},
    };
    // Neither server stores a message, so even the refused-recipient case sends nothing to the
    // accepted address.
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.Message), c.Error) << c.Case;
    EXPECT_TRUE(plain.Messages().empty());
    EXPECT_TRUE(tls.Messages().empty());
}

TEST_F(SmtpSend, ServerThatNeverAnswersEndsInATimeOut) {
    TSmtpServer server({"--mode", "silent"});
    TSmtpOptions options;
    // The silent server never answers, so the 500 ms timeout ends the wait instead of the default.
    options.MessageTimeoutMs = 500;
    SetSmtpOptions(options);
    EXPECT_EQ(ErrorOf(Message(server.Port())), "EMailTransportError: Serwer poczty 127.0.0.1 (port " +
                                                   std::to_string(server.Port()) +
                                                   ") nie odpowiedział w wyznaczonym czasie.");
}

TEST_F(SmtpSend, AttachmentsGoAsMultipartWithTheirNames) {
    TSmtpServer server({});
    // The file name has a space and non-ASCII letters and the content has control bytes, to check
    // both survive the multipart encoding.
    const std::string file = Folder->File("zał ącznik.txt");
    e2e::WriteText(file, "zawartość\x01\x02");
    TCdoMessage m = Message(server.Port());
    m.AddAttachment(file);
    SendCdoMessage(m);
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // With an attachment the text body arrives unchanged.
    EXPECT_EQ(messages[0].Body, "Dzień dobry,\r\n\r\nTreść.");
    ASSERT_EQ(messages[0].Attachments.size(), 1u);
    EXPECT_EQ(messages[0].Attachments[0].first, "zał ącznik.txt");
    EXPECT_EQ(messages[0].Attachments[0].second, Crypto::Base64Encode(Crypto::AsBytes("zawartość\x01\x02")));

    // A missing attachment file fails while composing; rfind at 0 checks only the prefix of the
    // message.
    m.Attachments = {Folder->File("brak.txt")};
    EXPECT_EQ(ErrorOf(m).rfind("EMailComposeError: ", 0), 0u);
}

}  // namespace
