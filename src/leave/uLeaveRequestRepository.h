#pragma once
// The leave-request workflow over the leave tables: the frame (connection, dialect, clock, statements,
// transactions, schema), request rows and the access rules, the lists and history, balances and team
// overlaps. Owns no connection: every statement runs on the payroll seam's one connection and joins the
// transaction open there, so an absence the seam writes during a decision commits with the request.
// Keeps no cache of requests. Used on the one receive thread; holds no lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "foundation/uStoreQuery.h"
#include "leave/uLeavePayroll.h"
#include "leave/uLeaveRequest.h"
#include "leave/uLeaveRequestToDecide.h"
#include "leave/uLeaveServices.h"
#include "leave/uLeaveWorkCalc.h"
#include "users/uUser.h"

enum TLeaveTeamOverlapSource : uint8_t {
    ltsAbsence,  // entered in the payroll data
    ltsRequest   // a leave request waiting for a decision
};

// A colleague's absence or waiting request sharing days with a request.
struct TLeaveTeamOverlap {
    int32_t PersonId = 0;
    std::string PersonName;
    TLeaveTeamOverlapSource Source = ltsAbsence;
    TAbsenceKind AbsenceKind = akLeave;
    TDate DateFrom = 0;  // the colleague's whole period, not cut to the overlap
    TDate DateTo = 0;
    int32_t AbsenceId = 0;  // 0 for a request
    int32_t RequestId = 0;  // for an absence: the leave request that created it, 0 when none
    std::string RequestNumber;
};
using TLeaveTeamOverlaps = std::vector<TLeaveTeamOverlap>;

class TLeaveRequestRepository {
public:
    // Raises EArgumentNilException "Repozytorium wniosków urlopowych wymaga repozytorium Mervish." for a
    // null seam, then "... wymaga ustalania akceptujących." for a null resolver. Reads nothing; the clock
    // defaults to the system's; no notifier until one is set.
    TLeaveRequestRepository(std::shared_ptr<ILeavePayroll> APayroll,
                            std::shared_ptr<ILeaveApproverResolver> AResolver, TClock AClock = {});
    virtual ~TLeaveRequestRepository() = default;
    TLeaveRequestRepository(const TLeaveRequestRepository&) = delete;
    TLeaveRequestRepository& operator=(const TLeaveRequestRepository&) = delete;

    // Empty: the workflow's notifications are skipped.
    const std::shared_ptr<ILeaveNotifier>& Notifier() const { return FNotifier; }
    void SetNotifier(std::shared_ptr<ILeaveNotifier> ANotifier) { FNotifier = std::move(ANotifier); }

    TUniConnection* Connection() const { return FConnection; }
    const TClock& Clock() const { return FClock; }
    ILeaveApproverResolver& Resolver() const { return *FResolver; }
    bool IsSqlServer() const { return FIsSqlServer; }
    TDate Today() const { return DateOf(FClock()); }

    // Schema. CreateSchema migrates the leave module (and those it needs) and marks it ready; raises what
    // MigrateLeaveRequestSchema raises, leaving it unmarked. SchemaReady is the read operations' probe:
    // true when marked, else migrates and answers true when all seven tables exist, else false without
    // creating anything. EnsureSchema, before every write, creates the tables when needed.
    void CreateSchema();
    bool SchemaReady();
    void EnsureSchema();

    // Runs AWork inside the connection's open transaction (its owner commits or rolls back), or in its own
    // that commits when AWork returns and rolls back, re-raising, when it raises.
    void InTransaction(const std::function<void()>& AWork);

    // Writes one history row (the notifier writes its forwarding rows so): no user and no substituted user
    // as NULL, acting for oneself stored as no substitution, Date 0 as now, the author cut to 100 and the
    // description to 1000 characters after trimming, empty ones as NULL. Creates the tables when needed.
    void AddHistory(const TLeaveHistoryEntry& AEntry);

    // The SELECT every request is read with, up to and including its " WHERE ".
    static std::string_view RequestSelectSql();

    // Lists and history. Single requests raise ELeaveRequestError for a missing id and
    // ELeaveRequestAccessError "Nie masz dostępu do wniosku <number>." without access; the lists answer
    // empty without rights, without a company or without the leave tables.
    TLeaveRequest Get(int32_t AId, const TUser& AUser);                    // with its work days
    TLeaveHistoryEntries History(int32_t ARequestId, const TUser& AUser);  // oldest first
    TLeaveRequests Mine(int32_t ACompanyId, const TUser& AUser);           // newest first
    // Waiting requests the user decides on the day (0: today), with his place among the deciders:
    // urgent first, then by start day, then by id.
    TLeaveRequestsToDecide ToDecide(int32_t ACompanyId, const TUser& AUser, TDate ADate = 0);
    TLeaveRequests List(const TLeaveRequestFilter& AFilter, const TUser& AUser);  // newest first
    // The company's waiting requests urgent on the day, without those already escalated when asked.
    // Checks no access: the caller decides who may see them.
    TLeaveRequests UrgentPending(int32_t ACompanyId, TDate ADate, bool AOnlyNotEscalated);
    // The latest leave request whose absence it is, whatever its state.
    bool FindByAbsence(int32_t AAbsenceId, TLeaveRequest& ARequest);
    // The person's waiting leave requests sharing a day with AFrom..ATo, without work days.
    TLeaveRequests PendingOverlapping(int32_t APersonId, TDate AFrom, TDate ATo);
    // The company's waiting requests that already have an escalation row.
    std::vector<int32_t> EscalatedIds(int32_t ACompanyId);

    // Balances and overlaps.
    // The person's year from the payroll side and the waiting leave requests of APending that are his
    // and touch the year, each with its own days of the year.
    TLeaveBalance ComputeBalance(int32_t ACompanyId, int32_t APersonId, int32_t AYear,
                                 const TLeaveRequests& APending, TLeaveWorkCalc& ACalc);
    // ELeaveRequestError "Nie znaleziono pracownika (id N)." for an unknown person,
    // ELeaveRequestAccessError "Nie masz dostępu do salda urlopu tego pracownika." without access.
    TLeaveBalance Balance(int32_t APersonId, int32_t AYear, const TUser& AUser);
    // The balance of the request's start year (today's when it has none) as it would be with the
    // request filed or edited: a stored request of the same id counts once, in its new form.
    TLeaveBalance PreviewBalance(const TLeaveRequest& ARequest, const TUser& AUser);
    // PreviewBalance of each request in turn, in the same order, with what they share read once per call;
    // empty where PreviewBalance would raise an ELeaveRequestError (a balance the user may not see).
    std::vector<std::optional<TLeaveBalance>> PreviewBalances(const TLeaveRequests& ARequests,
                                                              const TUser& AUser);
    // Every day of the request's period with its hours. Checks no access: the caller does.
    TLeaveWorkDays WorkDaysOf(const TLeaveRequest& ARequest);
    // Absences, then waiting leave requests, of the persons who share the request's supervisor on today's
    // date, overlapping its period. ELeaveRequestAccessError "Nieobecności zespołu widzi akceptujący i
    // mervish." without the rights. For a request without an id, company and person are the caller's to
    // check.
    TLeaveTeamOverlaps TeamOverlaps(const TLeaveRequest& ARequest, const TUser& AUser);

    // Submission. Submit checks the new leave request for the user, stores it waiting with the company's
    // next number of the current year and its first history rows, notifies its deciders, and answers it
    // in ARequest as stored with its work days. Refusals raise ELeaveRequestError (or its access child)
    // with the first failed rule's sentence, nothing stored.
    void Submit(TLeaveRequest& ARequest, const TUser& AUser);
    // What Submit would refuse with for the request as new (its id ignored), empty when it would pass.
    // Errors other than the leave module's pass through.
    std::string Check(const TLeaveRequest& ARequest, const TUser& AUser);

    // Decisions. Withdraw moves a waiting request to withdrawn for its employee or submitter; Decide
    // accepts or rejects it for one of its deciders on today's date, for a leave writing the absence and
    // for a cancellation cancelling the leave and deleting its absence, all in one transaction; a
    // negative AVersion skips the version the client saw. Both answer the request as stored with its work
    // days and notify after the commit. A refusal of the payroll side reaches the caller as
    // ELeaveRequestError "Nie można zaakceptować wniosku <number>: <reason> Wniosek nadal czeka na
    // decyzję.", nothing changed.
    TLeaveRequest Withdraw(int32_t AId, const TUser& AUser, std::string_view ANote);
    TLeaveRequest Decide(int32_t AId, bool AAccept, std::string_view ANote, const TUser& AUser,
                         int32_t AVersion);
    // Files a request to cancel an accepted leave that has not begun; answers it as stored.
    TLeaveRequest RequestCancellation(int32_t AOriginalId, const TUser& AUser, std::string_view ANotes);

    // The HR side. The author and the user are taken as given and checked against nothing: no API route
    // may reach these, only the program's own trusted callers. CancelByHr moves each accepted request (as
    // read) and its waiting cancellations to cancelled by HR in one transaction, skipping silently one
    // changed meanwhile, and notifies the cancelled leaves after the commit; an empty author is
    // "mervish". AbsenceDeleted and AbsenceChanged cancel so the accepted leaves linked to an absence
    // deleted, or changed in kind or days; nothing without the leave tables.
    void CancelByHr(const TLeaveRequests& ARequests, std::string_view ANote, std::string_view AAuthor,
                    int32_t AUserId);
    void AbsenceDeleted(int32_t AAbsenceId, std::string_view AAuthor, int32_t AUserId);
    void AbsenceChanged(const TAbsence& AAbsence, std::string_view AAuthor, int32_t AUserId);
    // Writes the escalation row of a waiting request once; true when it wrote one. Sends no mail.
    bool MarkEscalated(int32_t ARequestId);

protected:
    using TIntParams = std::vector<std::pair<std::string_view, int32_t>>;

    // Statements on the seam's connection; every statement is a literal with named parameters.
    std::unique_ptr<TUniQuery> Open(std::string_view ASql,
                                    const std::vector<StoreQuery::TParam>& AParams = {});
    int64_t Exec(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams = {});
    // Runs an insert and answers the new row's id; on SQL Server the statement carries
    // " OUTPUT INSERTED.id" before " VALUES".
    int32_t InsertedId(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams = {});
    // The hours of `godziny`, DECIMAL(18,2): to the grosz, 0 stays 0.
    static StoreQuery::TParam HoursParam(std::string_view AName, Money AValue);

    // Newest first, as the lists show requests.
    static constexpr std::string_view NewestFirst = "w.data_od DESC, w.id DESC";
    // Rows. QueryRequests runs the request SELECT with AWhere and AOrder ("w.data_od, w.id" when empty, or
    // NewestFirst; the days as read put the rows in that order, a number sorting below every text in SQL),
    // every integer parameter sent as a value (0 too); a stored code outside its list raises its decoder's
    // error. A request whose person row is gone is never read.
    static TLeaveRequest ReadRequest(const TUniQuery& AQuery);
    TLeaveRequests QueryRequests(std::string_view AWhere, const TIntParams& AParams,
                                 std::string_view AOrder = {});
    TLeaveRequests QueryRequests(std::string_view AWhere, const std::vector<StoreQuery::TParam>& AParams,
                                 std::string_view AOrder);
    // " AND ..." narrowing the request rows to a superset of those sharing a day with AFrom..ATo (a bound
    // that is not a positive day adds nothing), and the parameters it names appended to AParams: the
    // caller still tests the days, which decides. Every stored form of a date is let through (see
    // StoreQuery::DateOnOrAfterSql).
    std::string PeriodSql(TDateTime AFrom, TDateTime ATo) const;
    static std::vector<StoreQuery::TParam> PeriodParams(std::vector<StoreQuery::TParam> AParams,
                                                        TDateTime AFrom, TDateTime ATo);
    // False with an empty record for an id that is not positive or without the leave tables.
    bool FindRequest(int32_t AId, TLeaveRequest& ARequest);
    // ELeaveRequestError "Nie znaleziono wniosku urlopowego (id N) - mógł zostać usunięty." when missing.
    TLeaveRequest LoadRequest(int32_t AId);
    // The person's leave requests waiting for a decision, of any company; empty without the tables.
    TLeaveRequests PendingLeaves(int32_t APersonId);
    // WorkDays and WorkHours of every request, over one calculator.
    void FillWorkDays(TLeaveRequests& ARequests);
    void FillWorkDays(TLeaveRequest& ARequest);
    // The user's trimmed full name, else the trimmed login; empty for no such user.
    std::string UserNameOf(int32_t AUserId);
    // The same rule over two fields of the current row (NULL as empty).
    static std::string NameOrLogin(const TUniQuery& AQuery, std::string_view AName, std::string_view ALogin);
    // The display name trimmed, "użytkownik <id>" when empty, cut to 100 characters.
    static std::string AuthorName(const TUser& AUser);

    // Access, on the day given; every predicate is false for an unsaved user and for a company the user
    // may not use.
    bool SeesAllRequests(const TUser& AUser, int32_t ACompanyId, TUserPermission APermission);
    // The user's employee account in the company is linked to the person and he holds the own-requests
    // right with the permission.
    bool IsOwnPerson(const TUser& AUser, int32_t ACompanyId, int32_t APersonId, TUserPermission APermission);
    bool CanSubmitFor(const TUser& AUser, int32_t ACompanyId, int32_t APersonId);
    // ELeaveRequestAccessError naming why not: an employee filing for somebody else, or the missing right.
    void RequireSubmitFor(const TUser& AUser, int32_t ACompanyId, int32_t APersonId);
    bool CanView(const TLeaveRequest& ARequest, const TUser& AUser, TDateTime ADate);
    bool CanViewPerson(int32_t ACompanyId, int32_t APersonId, const TUser& AUser, TDateTime ADate);

    // Writes. AddEvent writes the history row of an event of ARequest (already in its changed form).
    void AddEvent(const TLeaveRequest& ARequest, TLeaveHistoryEvent AEvent, int32_t AUserId,
                  int32_t AOnBehalfOfUserId, TDateTime ADate, std::string_view AAuthor,
                  std::string_view AText);
    // The state change conditioned on the version and the state that ARequest was read with; false when
    // somebody changed the request meanwhile (nothing is written then).
    bool UpdateState(const TLeaveRequest& ARequest, TLeaveRequestState ANewState, std::string_view AAuthor,
                     TDateTime AStamp);
    // Why an update found the request changed, from its current form (read again).
    static std::string ConflictMessage(const TLeaveRequest& ACurrent);

    // Submission steps. PrepareSubmit normalises and checks the request (company, rights, fields,
    // fitting for a leave) and sets its work days. CheckLeave raises the first objection to the leave as
    // the person's employment, absences, waiting requests, working days and yearly limits stand; at
    // acceptance only the requests filed earlier count and every message names the request being
    // accepted. CheckYearLimits measures the request's days of each calendar year against that year.
    void PrepareSubmit(TLeaveRequest& ARequest, const TUser& AUser);
    void CheckLeave(const TLeaveRequest& ARequest, bool AAtAcceptance, TLeaveWorkCalc& ACalc);
    void CheckYearLimits(const TLeaveRequest& ARequest, const TLeaveWorkDays& ADays,
                         const TLeaveRequests& APending, TLeaveWorkCalc& ACalc, std::string_view APrefix);
    // Numbers and stores the request with its history rows in one transaction; ARequest becomes the
    // stored row, keeping its work days.
    void InsertSubmitted(TLeaveRequest& ARequest, const TUser& AUser);
    int32_t NextSequence(int32_t ACompanyId, int32_t AYear);
    int32_t InsertRequest(const TLeaveRequest& ARequest, std::string_view AAuthor, TDateTime AStamp);
    // Tells the deciders; never raises for the notification's sake.
    void NotifySubmitted(const TLeaveRequest& ARequest);

    ILeavePayroll& Payroll() const { return *FPayroll; }

private:
    // With ARaise the first refusal passes to the caller instead of leaving its entry empty.
    std::vector<std::optional<TLeaveBalance>> PreviewBalances(const TLeaveRequests& ARequests,
                                                              const TUser& AUser, bool ARaise);

    std::shared_ptr<ILeavePayroll> FPayroll;
    std::shared_ptr<ILeaveApproverResolver> FResolver;
    std::shared_ptr<ILeaveNotifier> FNotifier;
    TClock FClock;
    TUniConnection* FConnection;
    bool FIsSqlServer;
    bool FSchemaReady = false;
};
