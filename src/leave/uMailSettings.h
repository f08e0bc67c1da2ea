#pragma once
// A company's mail settings as the desktop programs store them among the program parameters
// ("poczta.<company>.<key>", company 0 being the program's own account), the stored password, the
// address rules, and the sender that hands a message to the SMTP layer. The server only reads these
// settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "platform/mail/CdoMail.h"

class TProgramParameters;

// Every refusal of the mail unit; the message is a Polish sentence shown as it stands.
QUILL_DECLARE_EXCEPTION(EMailError, Exception);

struct TMailSettings {
    std::string Host;  // as stored; trimmed where used
    int32_t Port = 0;
    bool UseSsl = false;
    std::string UserName;  // empty: the server needs no login
    std::string Password;  // in plain text, decoded from its stored form
    std::string FromAddress;
    std::string FromName;
    bool CopyToSelf = false;    // a blind copy of every message to FromAddress
    bool SavedByAdmin = false;  // carried only

    // Server and sender address both set.
    bool IsConfigured() const;
    // Empty when valid, else the first failing rule's text.
    std::string Validate() const;
    // "\"Name\" <address>" (quotation marks taken out of the name), or the bare address.
    std::string FromHeader() const;
};

struct TMailMessage {
    std::string ToAddress;  // an address list
    std::string CcAddress;  // an address list, may be empty
    std::string Subject;
    std::string Body;                      // plain text
    std::vector<std::string> Attachments;  // full file paths
};

class IMailSender {
public:
    virtual ~IMailSender() = default;
    // Sends one message or raises EMailError.
    virtual void Send(const TMailSettings& ASettings, const TMailMessage& AMessage) = 0;
};

// The sender of this system: the checks before sending, then the SMTP layer.
class TCdoMailSender : public IMailSender {
public:
    // The checked message in the SMTP layer's fields; raises EMailError.
    static Mail::TCdoMessage BuildMessage(const TMailSettings& ASettings, const TMailMessage& AMessage);
    void Send(const TMailSettings& ASettings, const TMailMessage& AMessage) override;
};

// "poczta.12.port"
std::string MailSettingKey(int32_t ACompanyId, std::string_view AKey);
// The company's settings with their defaults; the empty record without a parameter store. A stored
// password that cannot be read leaves Password empty and its message in AError; other failures of the
// store pass.
TMailSettings LoadMailSettings(TProgramParameters* AParameters, int32_t ACompanyId, std::string& AError);
// Base64 of an encrypted container of the UTF-8 password; empty for blank text. Raises EMailError.
std::string DecodeMailPassword(std::string_view AStored);
// The companies with a "serwer" setting (0 included), ascending; empty without a parameter store.
std::vector<int32_t> MailSettingsCompanyIds(TProgramParameters* AParameters);

bool IsValidMailAddress(std::string_view AAddress);
// Items separated by "," or ";", trimmed, empty ones dropped.
std::vector<std::string> SplitMailAddresses(std::string_view AList);
bool IsValidMailAddressList(std::string_view AList);  // at least one item, every item valid
std::string JoinMailAddresses(std::string_view AList);  // the items joined with "; "

// The process-wide hook that replaces the sender; empty in this system (tests set it).
using TMailSenderFactory = std::function<std::shared_ptr<IMailSender>()>;
void SetMailSenderFactory(TMailSenderFactory AFactory);
std::shared_ptr<IMailSender> CreateMailSender();  // the hook's sender, else a TCdoMailSender
std::shared_ptr<IMailSender> MailSenderFor(int32_t ACompanyId);
