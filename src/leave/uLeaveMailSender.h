#pragma once
// The leave mail sender of this system: a leave mail becomes a message sent over SMTP with the mail
// settings of its company, or with the program's own account (company 0) when the company has none.
// Settings are read and checked on the calling thread (the database stays there); the SMTP exchange runs
// on the sender's one background worker, in the order the mails were handed over.
#include <cstdint>
#include <memory>
#include <string>

#include "leave/uLeaveRequestNotifier.h"
#include "leave/uMailSettings.h"
#include "platform/mail/MailWorker.h"

class TProgramParameters;

class TLeaveSmtpMailSender : public ILeaveMailSender {
public:
    // The parameters are not owned and may be null (then mail is "not set").
    explicit TLeaveSmtpMailSender(TProgramParameters* AParameters);
    ~TLeaveSmtpMailSender() override;  // Stop

    // The company's settings, or company 0's as a whole when the company's lack server or sender; false
    // with the reason in AError when neither is configured or the chosen settings' password is unreadable.
    bool TryGetSettings(int32_t ACompanyId, TMailSettings& ASettings, std::string& AError);
    // Raises ELeaveMailError for a mail without address and for settings that are not usable; then queues
    // the delivery, whose outcome (an EMailError's message on failure) reaches ADone on the worker.
    void Send(const TLeaveMail& AMail, TLeaveMailDone ADone) override;
    // Waits at most 30 s for the mails still queued; those left are dropped and their ADone told so.
    void Stop();

private:
    TProgramParameters* FParameters;
    Mail::TMailWorker FWorker;
};
