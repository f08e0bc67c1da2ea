// Mail settings as the desktop programs store them: defaults and spellings, the stored password, the
// companies that have settings, the address rules, validation, and the message handed to the SMTP layer.
#include <gtest/gtest.h>

#include "foundation/uFileEncryption.h"
#include "foundation/uProgramParameters.h"
#include "leave/uMailSettings.h"
#include "platform/crypto/Crypto.h"
#include "platform/db/TempDb.h"

namespace {

// Encrypts the password's bytes and Base64-encodes them, the form LoadMailSettings reads back from
// poczta.<company>.haslo.
std::string StoredPassword(const std::string& APassword) {
    return Crypto::Base64Encode(TFileEncryption::Encrypt(TBytes(APassword.begin(), APassword.end())));
}

// Fixed start of the error for an unreadable stored password; tests check that the error begins
// with it and that a cause follows.
const std::string UnreadablePrefix =
    "Nie można odczytać zapisanego hasła poczty (dane uszkodzone) - wpisz hasło ponownie w ustawieniach poczty. ";

// Each test gets a fresh SQLite file in a temporary folder holding the program parameter table.
// Parameters is built from &Connection, so Connection must stay declared before it.
class MailSettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        SetUpSqlite(Connection, Folder.File("p.db"));
        Connection.Connect();
        Connection.ExecSQL(ProgramParameterTableSql(&Connection));
    }
    // Runs before the members are destroyed, so the connection is closed while its file is still
    // in Folder.
    void TearDown() override { Connection.Disconnect(); }

    TTempFolder Folder;
    TUniConnection Connection;
    TProgramParameters Parameters{&Connection};
};

TEST_F(MailSettingsStore, MissingParametersGiveTheDefaults) {
    // Starts non-empty so the next check proves the loader clears it; with nothing stored the
    // loader supplies port 465, SSL on and a copy to the sender.
    std::string error = "x";
    const TMailSettings s = LoadMailSettings(&Parameters, 7, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(s.Host, "");
    EXPECT_EQ(s.FromAddress, "");
    EXPECT_EQ(s.Port, 465);
    EXPECT_TRUE(s.UseSsl);
    EXPECT_TRUE(s.CopyToSelf);
    EXPECT_FALSE(s.SavedByAdmin);
    EXPECT_FALSE(s.IsConfigured());

    // With no parameter store no defaults are applied: port 0 and both flags off.
    const TMailSettings none = LoadMailSettings(nullptr, 7, error);
    EXPECT_EQ(none.Port, 0);
    EXPECT_FALSE(none.UseSsl);
    EXPECT_FALSE(none.CopyToSelf);
}

TEST_F(MailSettingsStore, StoredSpellingsAndThePassword) {
    const struct {
        const char* Port;
        const char* Ssl;
        int ExpectedPort;
        bool ExpectedSsl;
    } cases[] = {{"abc", "tak", 465, true}, {" 587 ", "0", 587, false}, {"25", "1", 25, true}};
    for (const auto& c : cases) {
        Parameters.SetString("poczta.12.port", c.Port);
        Parameters.SetString("poczta.12.ssl", c.Ssl);
        std::string error;
        const TMailSettings s = LoadMailSettings(&Parameters, 12, error);
        EXPECT_EQ(s.Port, c.ExpectedPort) << c.Port;
        EXPECT_EQ(s.UseSsl, c.ExpectedSsl) << c.Ssl;
    }
    Parameters.SetString("poczta.12.serwer", "smtp.x.pl");
    Parameters.SetString("poczta.12.uzytkownik", "jan");
    Parameters.SetString("poczta.12.nadawca", "firma@x.pl");
    Parameters.SetString("poczta.12.nadawca_nazwa", "Firma");
    Parameters.SetString("poczta.12.kopia", "0");
    Parameters.SetString("poczta.12.administrator", "1");
    // The loader trims the padded encoded text, yet keeps the spaces inside the decrypted
    // password.
    Parameters.SetString("poczta.12.haslo", " " + StoredPassword(" hasło z odstępem ") + " ");
    std::string error;
    const TMailSettings s = LoadMailSettings(&Parameters, 12, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(s.Password, " hasło z odstępem ");
    EXPECT_EQ(s.Host, "smtp.x.pl");
    EXPECT_EQ(s.UserName, "jan");
    EXPECT_EQ(s.FromName, "Firma");
    EXPECT_FALSE(s.CopyToSelf);
    EXPECT_TRUE(s.SavedByAdmin);
    EXPECT_TRUE(s.IsConfigured());
}

TEST_F(MailSettingsStore, UnreadablePasswordKeepsTheOtherSettingsAndSaysWhy) {
    Parameters.SetString("poczta.3.serwer", "smtp.x.pl");
    Parameters.SetString("poczta.3.nadawca", "firma@x.pl");
    Parameters.SetString("poczta.3.uzytkownik", "jan");
    // Text that is not Base64, and Base64 of bytes TFileEncryption never produced: either way the
    // password is blanked and the host kept. Because a user name is stored, Validate then asks for
    // the password.
    for (const std::string& stored : {std::string("to nie jest base64!"), Crypto::Base64Encode(Crypto::AsBytes("ZEQE?"))}) {
        Parameters.SetString("poczta.3.haslo", stored);
        std::string error;
        const TMailSettings s = LoadMailSettings(&Parameters, 3, error);
        // rfind at position 0 matches only at the start, making this a starts-with check.
        EXPECT_EQ(error.rfind(UnreadablePrefix, 0), 0u) << error;
        EXPECT_GT(error.size(), UnreadablePrefix.size()) << "the cause follows";
        EXPECT_EQ(s.Password, "");
        EXPECT_EQ(s.Host, "smtp.x.pl");
        EXPECT_EQ(s.Validate(),
                  "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).");
    }
}

TEST_F(MailSettingsStore, CompaniesWithAServerSetting) {
    // Only poczta.<non-negative number>.serwer counts, compared case-sensitively; the stored
    // values are empty, so the name alone decides.
    for (const char* name : {"poczta.0.serwer", "poczta.3.serwer", "poczta.3.port", "poczta.x.serwer",
                             "poczta.-2.serwer", "poczta.serwer", "poczta.5.SERWER", "inne.4.serwer"})
        Parameters.SetString(name, "");
    EXPECT_EQ(MailSettingsCompanyIds(&Parameters), (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(MailSettingsCompanyIds(nullptr).empty());
}

TEST(MailAddress, Rules) {
    const struct {
        std::string Address;
        bool Valid;
    } cases[] = {
        {"a@b.c", true},           {" jan.kowalski@firma.pl ", true}, {"@b.c", false},
        {"a@b@c.d", false},        {"a@.bc", false},                  {"a@b.c.", false},
        {"a b@c.d", false},        {"a@bc", false},                   {"", false},
        {std::string(246, 'a') + "@firma.pl", false},                  {std::string(245, 'a') + "@firma.pl", true},
    };
    // Addresses are trimmed. They need one @, a dotted domain without a dot at either edge, and no
    // inner space. 245 letters plus "@firma.pl" make 254 characters and pass; one more letter
    // fails.
    for (const auto& c : cases) EXPECT_EQ(IsValidMailAddress(c.Address), c.Valid) << c.Address;

    // Lists split on commas and semicolons and skip empty pieces; they need at least one address
    // and fail on any bad one. JoinMailAddresses rejoins them trimmed with "; ".
    EXPECT_TRUE(IsValidMailAddressList(" a@b.pl ,, c@d.pl ;"));
    EXPECT_EQ(JoinMailAddresses(" a@b.pl ,, c@d.pl ;"), "a@b.pl; c@d.pl");
    EXPECT_FALSE(IsValidMailAddressList(" ; , "));
    EXPECT_FALSE(IsValidMailAddressList("a@b.pl; zly"));
}

// A record that passes Validate, padded and with quotes in the name so the trimming and quoting
// can be seen.
TMailSettings Configured() {
    TMailSettings s;
    s.Host = " smtp.firma.pl ";
    s.Port = 587;
    s.UseSsl = true;
    s.FromAddress = " firma@x.pl ";
    s.FromName = " Firma \"Łąka\" ";
    s.CopyToSelf = true;
    return s;
}

TEST(MailSettingsRecord, ValidationOrderAndSenderHeader) {
    const struct {
        std::function<void(TMailSettings&)> Change;
        std::string Message;
    } cases[] = {
        {[](TMailSettings& s) { s.Host = " "; }, "Podaj serwer poczty wychodzącej (SMTP), np. smtp.firma.pl."},
        {[](TMailSettings& s) { s.Host = "smtp://x.pl"; },
         "Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. smtp.firma.pl."},
        {[](TMailSettings& s) { s.Port = 70000; }, "Podaj port serwera SMTP (zwykle 465 albo 587)."},
        {[](TMailSettings& s) { s.FromAddress = "firma"; }, "Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy)."},
        {[](TMailSettings& s) { s.UserName = "jan"; },
         "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania)."},
        {[](TMailSettings&) {}, ""},
    };
    // Each case breaks one field of a valid record, so the message shows which check catches it;
    // the untouched record gives an empty message.
    for (const auto& c : cases) {
        TMailSettings s = Configured();
        c.Change(s);
        EXPECT_EQ(s.Validate(), c.Message);
    }
    TMailSettings s = Configured();
    // The trimmed name loses its double quotes and is quoted, followed by the trimmed address in
    // angle brackets; a blank name leaves the bare address.
    EXPECT_EQ(s.FromHeader(), "\"Firma Łąka\" <firma@x.pl>");
    s.FromName = " ";
    EXPECT_EQ(s.FromHeader(), "firma@x.pl");
}

TEST(MailSettingsRecord, MessageForTheSmtpLayer) {
    TMailSettings s = Configured();
    s.Password = "sekret";  // stored, but without a user name no login is sent
    TMailMessage m{" a@b.pl ,, c@d.pl ;", "k@x.pl", "Temat", "Treść", {}};
    Mail::TCdoMessage cdo = TCdoMailSender::BuildMessage(s, m);
    EXPECT_EQ(cdo.Configuration.SmtpServer, "smtp.firma.pl");
    EXPECT_EQ(cdo.Configuration.SmtpServerPort, 587);
    EXPECT_TRUE(cdo.Configuration.SmtpUseSsl);
    EXPECT_EQ(cdo.Configuration.SmtpConnectionTimeout, 30);
    // Without a user name authentication is off and the stored password is not passed on.
    EXPECT_EQ(cdo.Configuration.SmtpAuthenticate, 0);
    EXPECT_EQ(cdo.Configuration.SendPassword, "");
    EXPECT_EQ(cdo.From, "\"Firma Łąka\" <firma@x.pl>");
    EXPECT_EQ(cdo.To, "a@b.pl; c@d.pl");
    EXPECT_EQ(cdo.CC, "k@x.pl");
    // CopyToSelf puts the trimmed sender address in the blind copy.
    EXPECT_EQ(cdo.BCC, "firma@x.pl");
    EXPECT_EQ(cdo.BodyPartCharset, "utf-8");
    EXPECT_EQ(cdo.TextBody, "Treść");

    s.UserName = " jan ";
    s.Password = " hasło ";
    s.CopyToSelf = false;
    cdo = TCdoMailSender::BuildMessage(s, m);
    // The user name is trimmed but the password is passed exactly as stored, spaces and all.
    EXPECT_EQ(cdo.Configuration.SmtpAuthenticate, 1);
    EXPECT_EQ(cdo.Configuration.SendUserName, "jan");
    EXPECT_EQ(cdo.Configuration.SendPassword, " hasło ");
    EXPECT_EQ(cdo.BCC, "");

    const struct {
        TMailMessage Message;
        std::string Error;
    } refusals[] = {
        {{" ; ", "", "T", "B", {}}, "Podaj prawidłowy adres e-mail odbiorcy."},
        {{"a@b.pl", "zly", "T", "B", {}}, "Nieprawidłowy adres kopii wiadomości."},
        {{"a@b.pl", "", "T", "B", {"/nie/ma/pliku.pdf"}}, "Brak pliku załącznika: /nie/ma/pliku.pdf"},
    };
    // Each refusal must throw EMailError with its text; ADD_FAILURE runs only if BuildMessage
    // accepted the message.
    for (const auto& r : refusals) {
        try {
            TCdoMailSender::BuildMessage(s, r.Message);
            ADD_FAILURE() << r.Error;
        } catch (const EMailError& e) {
            EXPECT_EQ(e.Message(), r.Error);
        }
    }
    s.Host = "";
    EXPECT_THROW(TCdoMailSender().Send(s, m), EMailError);
}

}  // namespace
