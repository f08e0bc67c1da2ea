/*
 * Implements the SMTP leave mail sender. Send checks the address and resolves the mail settings on
 * the calling thread, then posts one job to the background worker. That job sends the message and
 * reports the outcome through the done callback. The destructor calls Stop, so the worker is shut
 * down with the sender.
 */
#include "leave/uLeaveMailSender.h"

#include "core/Text.h"

namespace {

constexpr const char* NotSetText =
    "Poczta e-mail nie jest ustawiona - powiadomienia o wnioskach urlopowych wysyła poczta firmy albo konto "
    "e-mail programu (ustawienia poczty w programie).";
constexpr const char* DroppedText = "Serwer zatrzymano, zanim wiadomość została wysłana.";

}  // namespace

TLeaveSmtpMailSender::TLeaveSmtpMailSender(TProgramParameters* AParameters) : FParameters(AParameters) {}

TLeaveSmtpMailSender::~TLeaveSmtpMailSender() {
    Stop();
}

bool TLeaveSmtpMailSender::TryGetSettings(int32_t ACompanyId, TMailSettings& ASettings, std::string& AError) {
    ASettings = LoadMailSettings(FParameters, ACompanyId, AError);
    // When the company's settings are not configured, company 0's replace them whole. Configured
    // settings still fail if the load left text in AError.
    if (!ASettings.IsConfigured()) ASettings = LoadMailSettings(FParameters, 0, AError);
    if (ASettings.IsConfigured()) return AError.empty();
    AError = NotSetText;
    return false;
}

void TLeaveSmtpMailSender::Send(const TLeaveMail& AMail, TLeaveMailDone ADone) {
    const std::string to = Trim(AMail.ToAddress);
    if (to.empty()) throw ELeaveMailError("Brak adresu e-mail odbiorcy powiadomienia.");
    TMailSettings settings;
    std::string error;
    if (!TryGetSettings(AMail.CompanyId, settings, error)) throw ELeaveMailError(error);
    TMailMessage message;
    message.ToAddress = to;
    message.Subject = AMail.Subject;
    message.Body = AMail.Body;
    std::shared_ptr<IMailSender> sender = MailSenderFor(AMail.CompanyId);
    // The job captures the settings, message and sender by value, so it does not depend on this
    // call's locals. The second callback runs when the worker drops the job, so ADone hears in
    // either case, and an empty outcome means the mail was sent.
    FWorker.Post(
        [sender, settings, message, ADone] {
            std::string outcome;
            try {
                sender->Send(settings, message);
            } catch (const std::exception& e) {  // EMailError and whatever else: the report is all there is
                outcome = e.what();
            }
            if (ADone) ADone(outcome);
        },
        [ADone] {
            if (ADone) ADone(DroppedText);
        });
}

void TLeaveSmtpMailSender::Stop() {
    FWorker.Stop();
}
