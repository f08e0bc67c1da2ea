/*
 * Reads, checks and uses a company's outgoing mail settings, which are stored among the program
 * parameters under keys built by MailSettingKey. LoadMailSettings fills a TMailSettings with
 * defaults and decodes the stored password. TCdoMailSender checks the settings and the message,
 * maps them onto the SMTP layer's message and turns that layer's errors into EMailError. The
 * address helpers split lists on commas or semicolons and apply a simple shape check. A
 * process-wide factory, guarded by a mutex, can replace the sender that CreateMailSender hands
 * out.
 */
#include "leave/uMailSettings.h"

#include <algorithm>
#include <mutex>

#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uFileEncryption.h"
#include "foundation/uProgramParameters.h"
#include "platform/crypto/Crypto.h"

namespace {

constexpr std::string_view SettingsPrefix = "poczta.";
constexpr std::string_view ServerSuffix = ".serwer";
constexpr const char* ExampleServer = "smtp.firma.pl";
constexpr int MaxAddressLength = 254;

std::mutex FactoryLock;
TMailSenderFactory Factory;

}  // namespace

bool TMailSettings::IsConfigured() const {
    return !Trim(Host).empty() && !Trim(FromAddress).empty();
}

// Returns the first failing rule only; its order is server, port, sender address, then password.
std::string TMailSettings::Validate() const {
    const std::string host = Trim(Host);
    if (host.empty()) return Format("Podaj serwer poczty wychodzącej (SMTP), np. %s.", ExampleServer);
    // A space or a slash means more than a host name was typed.
    if (host.find_first_of(" /") != std::string::npos)
        return Format("Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. %s.", ExampleServer);
    if (Port < 1 || Port > 65535) return "Podaj port serwera SMTP (zwykle 465 albo 587).";
    if (!IsValidMailAddress(FromAddress)) return "Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy).";
    // A password is demanded only when a user name is set; the password itself is not trimmed.
    if (!Trim(UserName).empty() && Password.empty())
        return "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).";
    return "";
}

std::string TMailSettings::FromHeader() const {
    // Double quotes are removed so that the name cannot close the quoted display name early.
    const std::string name = StringReplaceAll(Trim(FromName), "\"", "");
    if (name.empty()) return Trim(FromAddress);
    return Format("\"%s\" <%s>", name, Trim(FromAddress));
}

// Checks everything before building anything, so an invalid message never reaches the SMTP layer.
// A blank CC list is allowed, while the To list must hold at least one valid address. Every
// attachment file must exist at this point.
Mail::TCdoMessage TCdoMailSender::BuildMessage(const TMailSettings& ASettings, const TMailMessage& AMessage) {
    const std::string invalid = ASettings.Validate();
    if (!invalid.empty()) throw EMailError(invalid);
    if (!IsValidMailAddressList(AMessage.ToAddress)) throw EMailError("Podaj prawidłowy adres e-mail odbiorcy.");
    if (!Trim(AMessage.CcAddress).empty() && !IsValidMailAddressList(AMessage.CcAddress))
        throw EMailError("Nieprawidłowy adres kopii wiadomości.");
    for (const std::string& path : AMessage.Attachments)
        if (!FileExists(path)) throw EMailError(Format("Brak pliku załącznika: %s", path));

    Mail::TCdoMessage message;
    Mail::TCdoConfiguration& config = message.Configuration;
    config.SendUsing = 2;
    config.SmtpServer = Trim(ASettings.Host);
    config.SmtpServerPort = ASettings.Port;
    config.SmtpUseSsl = ASettings.UseSsl;
    config.SmtpConnectionTimeout = 30;
    // Login fields are filled only for a non-blank user name, which matches the password rule in
    // Validate.
    if (!Trim(ASettings.UserName).empty()) {
        config.SmtpAuthenticate = 1;
        config.SendUserName = Trim(ASettings.UserName);
        config.SendPassword = ASettings.Password;
    }
    message.BodyPartCharset = "utf-8";
    message.From = ASettings.FromHeader();
    message.To = JoinMailAddresses(AMessage.ToAddress);
    if (!Trim(AMessage.CcAddress).empty()) message.CC = JoinMailAddresses(AMessage.CcAddress);
    // The blind copy goes to the sender's own address.
    if (ASettings.CopyToSelf) message.BCC = Trim(ASettings.FromAddress);
    message.Subject = AMessage.Subject;
    message.TextBody = AMessage.Body;
    message.TextBodyPartCharset = "utf-8";
    for (const std::string& path : AMessage.Attachments) message.AddAttachment(path);
    return message;
}

// Only the three SMTP-layer exception types are translated; any other exception passes through
// unchanged.
void TCdoMailSender::Send(const TMailSettings& ASettings, const TMailMessage& AMessage) {
    const Mail::TCdoMessage message = BuildMessage(ASettings, AMessage);
    try {
        Mail::SendCdoMessage(message);
    } catch (const Mail::EMailTransportError& e) {
        throw EMailError("Nie udało się wysłać wiadomości: " + e.Message() +
                         " Sprawdź ustawienia poczty (serwer, port, szyfrowanie, użytkownik i hasło).");
    } catch (const Mail::EMailComposeError& e) {
        throw EMailError("Nie udało się przygotować wiadomości: " + e.Message());
    } catch (const Mail::EMailUnavailable& e) {
        throw EMailError("Wysyłka poczty niedostępna w tym systemie Windows (składnik CDO): " + e.Message());
    }
}

std::string MailSettingKey(int32_t ACompanyId, std::string_view AKey) {
    return std::string(SettingsPrefix) + std::to_string(ACompanyId) + "." + std::string(AKey);
}

// AError is cleared first, so an empty AError after the call means the password was read. A failed
// decode leaves the other settings loaded and the password empty. The defaults are port 465, SSL
// on and copy-to-self on.
TMailSettings LoadMailSettings(TProgramParameters* AParameters, int32_t ACompanyId, std::string& AError) {
    TMailSettings settings;
    AError.clear();
    if (!AParameters) return settings;
    auto key = [&](std::string_view AKey) { return MailSettingKey(ACompanyId, AKey); };
    settings.Host = AParameters->GetString(key("serwer"), "");
    settings.Port = AParameters->GetInteger(key("port"), 465);
    settings.UseSsl = AParameters->GetBoolean(key("ssl"), true);
    settings.UserName = AParameters->GetString(key("uzytkownik"), "");
    settings.FromAddress = AParameters->GetString(key("nadawca"), "");
    settings.FromName = AParameters->GetString(key("nadawca_nazwa"), "");
    settings.CopyToSelf = AParameters->GetBoolean(key("kopia"), true);
    settings.SavedByAdmin = AParameters->GetBoolean(key("administrator"), false);
    try {
        settings.Password = DecodeMailPassword(AParameters->GetString(key("haslo"), ""));
    } catch (const EMailError& e) {
        AError = e.Message();
    }
    return settings;
}

// Any Exception from decoding, decryption or the UTF-8 check is rewrapped in EMailError, with the
// original message appended after the hint to enter the password again.
std::string DecodeMailPassword(std::string_view AStored) {
    const std::string stored = Trim(AStored);
    if (stored.empty()) return "";
    try {
        const std::optional<TBytes> container = Crypto::Base64Decode(stored);
        if (!container) throw EConvertError("Zapisane hasło nie jest tekstem Base64.");
        const TBytes plain = TFileEncryption::Decrypt(*container);
        std::string password(plain.begin(), plain.end());
        CheckUtf8(password);
        return password;
    } catch (const Exception& e) {
        throw EMailError(
            "Nie można odczytać zapisanego hasła poczty (dane uszkodzone) - wpisz hasło ponownie w ustawieniach "
            "poczty. " +
            e.Message());
    }
}

// Only names of the form prefix, company, ".serwer" count. The length test guarantees a non-empty
// middle: "poczta.12.serwer" gives "12", while "poczta..serwer" is skipped. Negative and
// non-numeric middles are dropped.
std::vector<int32_t> MailSettingsCompanyIds(TProgramParameters* AParameters) {
    std::vector<int32_t> ids;
    if (!AParameters) return ids;
    for (const std::string& name : AParameters->Names(std::string(SettingsPrefix))) {
        if (name.size() <= SettingsPrefix.size() + ServerSuffix.size() ||
            name.compare(name.size() - ServerSuffix.size(), ServerSuffix.size(), ServerSuffix) != 0)
            continue;
        int id = 0;
        const std::string middle =
            name.substr(SettingsPrefix.size(), name.size() - SettingsPrefix.size() - ServerSuffix.size());
        if (TryStrToInt(middle, id) && id >= 0) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool IsValidMailAddress(std::string_view AAddress) {
    const std::string address = Trim(AAddress);
    const size_t at = address.find('@');
    // Exactly one '@', and not at the start.
    if (at == std::string::npos || at == 0 || address.rfind('@') != at) return false;
    const size_t dot = address.find('.', at);
    if (dot == std::string::npos || dot < at + 2) return false;
    return address.back() != '.' && address.find(' ') == std::string::npos &&
           Utf16Length(address) <= MaxAddressLength;
}

std::vector<std::string> SplitMailAddresses(std::string_view AList) {
    std::vector<std::string> items;
    // Commas are turned into semicolons so that a single split handles both separators.
    for (const std::string& part : SplitString(StringReplaceAll(AList, ",", ";"), ';')) {
        std::string item = Trim(part);
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

bool IsValidMailAddressList(std::string_view AList) {
    const std::vector<std::string> items = SplitMailAddresses(AList);
    // An empty or blank list is invalid, even though all_of would accept it.
    return !items.empty() && std::all_of(items.begin(), items.end(),
                                         [](const std::string& item) { return IsValidMailAddress(item); });
}

std::string JoinMailAddresses(std::string_view AList) {
    return JoinStrings(SplitMailAddresses(AList), "; ");
}

void SetMailSenderFactory(TMailSenderFactory AFactory) {
    std::lock_guard lock(FactoryLock);
    // After the swap the argument holds the old factory, which is destroyed only on return, after
    // the lock is released.
    Factory.swap(AFactory);  // the factory replaced goes with the argument, after the lock
}

// The factory is copied under the lock and called outside it, so a factory may itself call
// SetMailSenderFactory without deadlocking.
std::shared_ptr<IMailSender> CreateMailSender() {
    TMailSenderFactory factory;
    {
        std::lock_guard lock(FactoryLock);
        factory = Factory;
    }
    return factory ? factory() : std::make_shared<TCdoMailSender>();
}

// The company id is ignored; every company gets the same sender.
std::shared_ptr<IMailSender> MailSenderFor(int32_t) {
    return CreateMailSender();
}
