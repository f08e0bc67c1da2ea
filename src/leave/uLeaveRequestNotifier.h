#pragma once
// Who is told of each leave-request event and what the mail says: the notifier composes Polish plain-text
// mails with links into the portal and hands them to a leave mail sender; it also writes the history row
// that a request reached a substitute. All calls come on the request thread after the workflow's commit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveServices.h"

class TLeaveRequestRepository;
class TUniConnection;
class TUserRepository;
struct TUser;

enum TLeaveMailEvent : uint8_t { lmeSubmitted, lmeUrgent, lmeForwarded, lmeDecided, lmeWithdrawn, lmeCancelled };

struct TLeaveMail {
    int32_t CompanyId = 0;  // chooses the mail settings
    TLeaveMailEvent Event = lmeSubmitted;
    bool Urgent = false;
    std::vector<int32_t> RequestIds;
    int32_t UserId = 0;  // the program user it goes to
    std::string ToAddress;
    std::string ToName;
    std::string Subject;
    std::string Body;  // lines separated by CR LF
};

QUILL_DECLARE_EXCEPTION(ELeaveMailError, ELeaveRequestError);

// How a mail handed to a sender ended: empty when delivered, else why not (a Polish sentence).
using TLeaveMailDone = std::function<void(const std::string& AError)>;

class ILeaveMailSender {
public:
    virtual ~ILeaveMailSender() = default;
    // Checks the mail and reads the settings on the calling thread, raising ELeaveMailError for a refusal
    // found there; the delivery may go on on another thread, which then calls ADone once.
    virtual void Send(const TLeaveMail& AMail, TLeaveMailDone ADone) = 0;
};

class TLeaveRequestNotifier : public ILeaveNotifier {
public:
    // Raises EArgumentNilException without the request or user repository (neither is owned). Without a
    // sender no mail goes out, while the forwarding rows are still written.
    TLeaveRequestNotifier(TLeaveRequestRepository* ARequests, TUserRepository* AUsers,
                          std::shared_ptr<ILeaveMailSender> ASender);

    void RequestSubmitted(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) override;
    void RequestUrgent(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) override;
    void RequestsForwarded(const TLeaveDecider& ASubstitute, const TLeaveRequests& ARequests) override;
    void RequestDecided(const TLeaveRequest& ARequest) override;
    void RequestWithdrawn(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders) override;
    void RequestCancelled(const TLeaveRequest& ARequest) override;

private:
    TDate Today() const;
    bool MailEnabled(int32_t ACompanyId);
    std::string PortalAddress();
    bool FindRecipient(int32_t AUserId, TUser& AUser);
    bool FindEmployeeRecipient(const TLeaveRequest& ARequest, TUser& AUser);
    std::string UserDisplayName(int32_t AUserId);
    TLeaveDecider WithNames(const TLeaveDecider& ADecider);
    void SendMail(TLeaveMail AMail, const TUser& AUser);
    void RecordForwarding(const TLeaveRequest& ARequest, const TLeaveDeciders& ADeciders);
    void RecordForwardedTo(const TLeaveRequest& ARequest, const TLeaveDecider& ADecider);

    TLeaveRequestRepository* FRequests;
    TUserRepository* FUsers;
    std::shared_ptr<ILeaveMailSender> FSender;
    int32_t FLastSubmittedId = 0;
    std::vector<int32_t> FLastSubmittedUsers;
    int32_t FLastCancelledId = 0;
};

// The portal's public address stored by the runtime (parameter "mervish_portal_adres"), trimmed; empty
// without a connected connection or without the parameter table.
std::string ReadPortalAddress(TUniConnection* AConnection);
// Whether a forwarding row of the request to the user exists.
bool ForwardingRecorded(TUniConnection* AConnection, int32_t ARequestId, int32_t AUserId);

// Texts of the mails.
std::string CapitalizeFirst(const std::string& AText);  // an ASCII a..z first letter upper-cased
std::string RequestKindText(const TLeaveRequest& ARequest);
std::string RequestPersonText(const TLeaveRequest& ARequest);
std::string OnBehalfOfText(const TLeaveDecider& ADecider);
std::string UrgencyText(const TLeaveRequest& ARequest);
std::string MailPeriodText(TDateTime AFrom, TDateTime ATo);
std::string RequestDetailsText(const TLeaveRequest& ARequest);
std::string PortalBaseAddress(const std::string& AAddress);  // trimmed, "/" at the end when not empty
std::string DecisionLink(const std::string& AAddress, int32_t ARequestId);
std::string RequestLink(const std::string& AAddress, int32_t ARequestId);
std::vector<std::string> PortalLinkLines(const std::string& ALink);
std::string WithMailFooter(const std::vector<std::string>& ALines);

// The mails; the recipient's fields stay empty.
TLeaveMail SubmittedMail(const TLeaveRequest& ARequest, const TLeaveDecider& ADecider, bool AUrgent,
                         const std::string& AAddress);
TLeaveMail UrgentMail(const TLeaveRequest& ARequest, const TLeaveDecider& ADecider, const std::string& AAddress);
TLeaveMail ForwardedMail(const TLeaveDecider& ASubstitute, const TLeaveRequests& ARequests, TDate AToday,
                         int32_t AEscalationDays, const std::string& AAddress);
TLeaveMail DecidedMail(const TLeaveRequest& ARequest, const std::string& AAddress);
TLeaveMail WithdrawnMail(const TLeaveRequest& ARequest);
TLeaveMail CancelledMail(const TLeaveRequest& ARequest, const std::string& AAddress);
