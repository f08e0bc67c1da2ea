// Submission of a leave request: the checks it must pass, its number and first history rows, and the
// notification of its deciders.
#include "leave/uLeaveRequestRepository.h"

#include "core/Format.h"
#include "foundation/uLogger.h"
#include "leave/uLeaveValidation.h"

namespace {

// Work-day ceiling compared with used plus pending plus requested days: 2 used, 1 pending and a
// 2-day request give 5 > 4 and refuse on-demand leave.
constexpr int32_t OnDemandDaysPerYear = 4;
constexpr int32_t CarerDaysPerYear = 5;
// Turned into Money by FromZloty, the type in which SumLeaveWorkHours and the balance's hour
// fields are compared.
constexpr int32_t ReleaseHoursPerYear = 16;  // child care and force majeure: two days or 16 hours

// Wraps a whole day count as Money so LeaveBalanceDaysText writes the singular only for exactly 1.
std::string DaysText(int32_t ADays) {
    return LeaveBalanceDaysText(Money::FromZloty(ADays));
}

// The kinds held to a yearly limit here; occasional and unpaid leave have none.
bool HasYearLimit(TAbsenceKind AKind) {
    // Any other kind makes CheckYearLimits return at once, so a newly limited kind needs both an
    // entry here and its own check there.
    return AKind == akLeave || AKind == akLeaveOnDemand || AKind == akChildCare || AKind == akForceMajeure ||
           AKind == akCarerLeave;
}

}  // namespace

// Refuses cancellation requests and requests that already have an id. The checks and the insert
// then work on a copy, so a refusal thrown by either leaves the caller's request untouched. Only
// after the row is stored is the copy written back and the deciders told.
void TLeaveRequestRepository::Submit(TLeaveRequest& ARequest, const TUser& AUser) {
    if (ARequest.Kind != lrkLeave)
        throw ELeaveRequestError(
            "Wniosek o anulowanie urlopu składa się do zaakceptowanego wniosku (Anuluj urlop).");
    if (ARequest.Id != 0)
        throw ELeaveRequestError(
            Format("Wniosek %s jest już złożony - zmiana terminu to wycofanie wniosku i nowy wniosek.",
                   ARequest.NumberText()));
    TLeaveRequest request = ARequest;
    PrepareSubmit(request, AUser);
    InsertSubmitted(request, AUser);
    ARequest = request;
    NotifySubmitted(ARequest);
}

// Dry run of Submit's checks for a form. It clears the id so the request is treated as new, and
// turns the first ELeaveRequestError into its message; an empty result means the request would
// pass. No request is inserted, and exceptions of other types pass through.
std::string TLeaveRequestRepository::Check(const TLeaveRequest& ARequest, const TUser& AUser) {
    if (ARequest.Kind != lrkLeave)
        return "Wniosek o anulowanie urlopu składa się do zaakceptowanego wniosku.";
    TLeaveRequest request = ARequest;
    request.Id = 0;
    try {
        PrepareSubmit(request, AUser);
    } catch (const ELeaveRequestError& e) {
        return e.Message();
    }
    return "";
}

// Order matters: normalize, require a company, ensure the schema, check the user's right to file
// for the person, then validate against today and the company's enabled kinds, then run the leave
// checks. WorkDays and WorkHours are filled last, counted with year argument 0, whereas
// CheckYearLimits passes a real year.
void TLeaveRequestRepository::PrepareSubmit(TLeaveRequest& ARequest, const TUser& AUser) {
    ARequest = ARequest.Normalized();
    if (ARequest.CompanyId < 1) throw ELeaveRequestError("Wniosek urlopowy wymaga firmy.");
    EnsureSchema();
    RequireSubmitFor(AUser, ARequest.CompanyId, ARequest.PersonId);
    const TLeaveRequestSettings settings = FResolver->Settings(ARequest.CompanyId);
    const TLeaveRequestValidationResult valid =
        ValidateLeaveRequest(ARequest, Today(), settings.EnabledKinds());
    if (!valid.Valid) throw ELeaveRequestError(valid.Message);
    TLeaveWorkCalc calc(*FPayroll);
    // Both callers in this file have already refused other kinds, so from them this always runs,
    // with overlap against pending requests refusing.
    if (ARequest.Kind == lrkLeave) CheckLeave(ARequest, false, calc);
    const TLeaveWorkDays days = calc.OfRequest(ARequest);
    ARequest.WorkDays = CountLeaveWorkDays(days, 0);
    ARequest.WorkHours = SumLeaveWorkHours(days, 0);
}

// Shared by submission (AAtAcceptance false) and acceptance, which prefixes every refusal with the
// request number. Checks run in this order: person in the company, a contract on each day,
// existing absences, pending requests, work days, year limits; the first failure throws.
void TLeaveRequestRepository::CheckLeave(const TLeaveRequest& ARequest, bool AAtAcceptance,
                                         TLeaveWorkCalc& ACalc) {
    const std::string prefix =
        AAtAcceptance ? Format("Nie można zaakceptować wniosku %s: ", ARequest.NumberText()) : std::string();
    // Throws on every call, so code after a refuse call is reached only when the condition was
    // false.
    const auto refuse = [&](const std::string& AMessage) { throw ELeaveRequestError(prefix + AMessage); };

    TContractPerson person;
    if (!FPayroll->FindPerson(ARequest.PersonId, person) || person.CompanyId != ARequest.CompanyId)
        refuse("Pracownik wniosku nie należy do firmy.");

    const std::vector<TEmploymentContract>& contracts =
        ACalc.Contracts(ARequest.CompanyId, ARequest.PersonId);
    // Walks each calendar day inclusive and refuses at the first one without an active contract of
    // this company: a contract ending 15 July and a request for 14-16 July refuse at 16 July.
    for (TDate day = ARequest.DateFrom; day <= ARequest.DateTo; day += 1) {
        bool employed = false;
        for (const TEmploymentContract& contract : contracts)
            if (contract.CompanyId == ARequest.CompanyId && contract.ActiveOn(day)) employed = true;
        if (!employed)
            refuse(
                Format("Dzień %s jest poza okresem umowy o pracę pracownika - wniosek obejmuje tylko dni "
                       "zatrudnienia.",
                       DateText(day)));
    }

    const std::vector<TAbsence> absences =
        FPayroll->GetAbsences(ARequest.CompanyId, ARequest.PersonId, ARequest.DateFrom, ARequest.DateTo);
    // Only the first absence returned is reported. Sick leave and rehabilitation get their own
    // message; any other absence gets the overlap message, naming its request when FindByAbsence
    // finds one.
    if (!absences.empty()) {
        const TAbsence& absence = absences.front();
        const std::string period = LeaveDateRangeText(absence.DateFrom, absence.DateTo);
        if (IsIncapacityAbsence(absence.Kind) || absence.Kind == akRehabilitation)
            refuse(
                Format("W okresie wniosku pracownik jest niezdolny do pracy (%s, %s) - urlopu nie udziela "
                       "się w czasie zwolnienia lekarskiego.",
                       AbsenceKindText(absence.Kind), period));
        TLeaveRequest origin;
        const std::string fromRequest =
            FindByAbsence(absence.Id, origin) ? ", z wniosku " + origin.Number : std::string();
        refuse(Format("Wniosek nakłada się na nieobecność pracownika (%s, %s%s).",
                      AbsenceKindText(absence.Kind), period, fromRequest));
    }

    TLeaveRequests counted;
    // Each request kept is moved into counted, so it is not touched after the push. At acceptance,
    // accepting request 12 counts pending request 9 but not pending request 15.
    for (TLeaveRequest& other : PendingLeaves(ARequest.PersonId)) {
        // At submission the id is 0, set by Submit's refusal or by Check, so no pending request is
        // skipped.
        if (other.Id == ARequest.Id) continue;
        if (!AAtAcceptance && other.Overlaps(ARequest.DateFrom, ARequest.DateTo))
            refuse(Format("Wniosek nakłada się na wniosek %s (%s, %s) czekający na decyzję.", other.Number,
                          AbsenceKindText(other.AbsenceKind),
                          LeaveDateRangeText(other.DateFrom, other.DateTo)));
        // At acceptance a request filed later never blocks one filed earlier.
        if (!AAtAcceptance || other.Id < ARequest.Id) counted.push_back(std::move(other));
    }

    const TLeaveWorkDays days = ACalc.OfRequest(ARequest);
    // Unpaid leave may fall wholly on days off; every other kind needs at least one work day in
    // the range.
    if (ARequest.AbsenceKind != akUnpaidLeave && CountLeaveWorkDays(days, 0) == 0)
        refuse(
            Format("W okresie %s pracownik nie ma dni pracy (harmonogram, kalendarz czasu pracy) - dni wolne "
                   "nie są urlopem (art. 154¹ KP).",
                   LeaveDateRangeText(ARequest.DateFrom, ARequest.DateTo)));
    CheckYearLimits(ARequest, days, counted, ACalc, prefix);
}

// Checks each calendar year the request touches, computing that year's balance with the pending
// requests chosen by CheckLeave and comparing only that year's share. A request for 30 Dec - 2 Jan
// checks December's days against the old year and January's against the new; a year with no work
// days is skipped.
void TLeaveRequestRepository::CheckYearLimits(const TLeaveRequest& ARequest, const TLeaveWorkDays& ADays,
                                              const TLeaveRequests& APending, TLeaveWorkCalc& ACalc,
                                              std::string_view APrefix) {
    const TAbsenceKind kind = ARequest.AbsenceKind;
    if (!HasYearLimit(kind)) return;
    const auto refuse = [&](const std::string& AMessage) {
        throw ELeaveRequestError(std::string(APrefix) + AMessage);
    };
    for (int32_t year = YearOf(ARequest.DateFrom); year <= YearOf(ARequest.DateTo); ++year) {
        const int32_t days = CountLeaveWorkDays(ADays, year);
        if (days == 0) continue;
        const Money hours = SumLeaveWorkHours(ADays, year);
        const TLeaveBalance b = ComputeBalance(ARequest.CompanyId, ARequest.PersonId, year, APending, ACalc);
        // On-demand leave is held to the remaining annual hours too, and then below to its own
        // ceiling. The day figure in the message is clamped at zero; the hour figure keeps its
        // sign.
        if ((kind == akLeave || kind == akLeaveOnDemand) && b.RemainingHours - hours < Money(0))
            refuse(Format(
                "Urlop wypoczynkowy w %d r. przekracza wymiar: pozostało %s (%s; wymiar %s, zaległy %s, "
                "korekty %s, wykorzystano %s, we wnioskach oczekujących %s), a wniosek obejmuje %s "
                "(%s).",
                year, LeaveBalanceDaysText(std::max(b.HoursToDays(b.RemainingHours), Money(0))),
                LeaveBalanceHoursText(b.RemainingHours), LeaveBalanceHoursText(b.EntitlementHours),
                LeaveBalanceHoursText(b.CarryHours), LeaveBalanceHoursText(b.AdjustHours),
                LeaveBalanceHoursText(b.UsedHours), LeaveBalanceHoursText(b.PendingHours), DaysText(days),
                LeaveBalanceHoursText(hours)));
        if (kind == akLeaveOnDemand &&
            b.OnDemandUsedDays + b.OnDemandPendingDays + days > OnDemandDaysPerYear)
            refuse(
                Format("Urlop na żądanie w %d r.: najwyżej %d dni (art. 167² KP) - wykorzystano %d, we "
                       "wnioskach oczekujących %d, wniosek obejmuje %d.",
                       year, OnDemandDaysPerYear, b.OnDemandUsedDays, b.OnDemandPendingDays, days));
        const Money releaseLimit = Money::FromZloty(ReleaseHoursPerYear);
        // Release kinds compare hours: 8 h used, 4 h pending and a 6 h request give 18 h > 16 h
        // and refuse.
        if (kind == akChildCare && b.ChildCareUsedHours + b.ChildCarePendingHours + hours > releaseLimit)
            refuse(
                Format("Opieka nad dzieckiem (art. 188 KP) w %d r.: najwyżej 2 dni albo %d godz. - "
                       "wykorzystano %s, we wnioskach oczekujących %s, wniosek obejmuje %s.",
                       year, ReleaseHoursPerYear, LeaveBalanceHoursText(b.ChildCareUsedHours),
                       LeaveBalanceHoursText(b.ChildCarePendingHours), LeaveBalanceHoursText(hours)));
        if (kind == akForceMajeure &&
            b.ForceMajeureUsedHours + b.ForceMajeurePendingHours + hours > releaseLimit)
            refuse(Format(
                "Zwolnienie z powodu siły wyższej (art. 148¹ KP) w %d r.: najwyżej 2 dni albo %d godz. - "
                "wykorzystano %s, we wnioskach oczekujących %s, wniosek obejmuje %s.",
                year, ReleaseHoursPerYear, LeaveBalanceHoursText(b.ForceMajeureUsedHours),
                LeaveBalanceHoursText(b.ForceMajeurePendingHours), LeaveBalanceHoursText(hours)));
        // Carer leave counts work days, not hours, against its ceiling of CarerDaysPerYear.
        if (kind == akCarerLeave && b.CarerUsedDays + b.CarerPendingDays + days > CarerDaysPerYear)
            refuse(
                Format("Urlop opiekuńczy (art. 173¹ KP) w %d r.: najwyżej %d dni - wykorzystano %d, we "
                       "wnioskach oczekujących %d, wniosek obejmuje %d.",
                       year, CarerDaysPerYear, b.CarerUsedDays, b.CarerPendingDays, days));
    }
}

// Stamp, author and escalation days are read before the transaction. Number, state and submission
// data are set inside it, so the sequence read and the insert share its locks and a failure rolls
// back the row and its events. The number's year is the year of submission: a December filing for
// January leave carries the December year.
void TLeaveRequestRepository::InsertSubmitted(TLeaveRequest& ARequest, const TUser& AUser) {
    EnsureSchema();
    const TDateTime stamp = FClock();
    const std::string author = AuthorName(AUser);
    const int32_t escalationDays = FResolver->Settings(ARequest.CompanyId).EscalationDays;
    TLeaveRequest r = ARequest;
    InTransaction([&] {
        r.Year = YearOf(stamp);
        r.Sequence = NextSequence(r.CompanyId, r.Year);
        r.Number = FormatLeaveRequestNumber(r.Sequence, r.Year);
        r.State = lrsSubmitted;
        r.SubmittedAt = stamp;
        r.SubmittedByUserId = AUser.Id;
        r.Id = InsertRequest(r, author, stamp);
        AddEvent(r, lheSubmitted, AUser.Id, 0, stamp, author, r.Notes);
        // An urgent request gets an escalation event from the program (user 0) at once, judged
        // against the submission stamp.
        if (r.IsUrgent(stamp, escalationDays))
            AddEvent(r, lheEscalated, 0, 0, stamp, "program",
                     IsUrgentLeaveKind(r.AbsenceKind)
                         ? std::string("urlop na żądanie - pilny od złożenia")
                         : Format("początek za %d dni lub wcześniej", escalationDays));
    });
    // Names and stored values as the database holds them; the work days are not stored.
    TLeaveRequest stored = LoadRequest(r.Id);
    stored.WorkDays = r.WorkDays;
    stored.WorkHours = r.WorkHours;
    ARequest = std::move(stored);
}

// Highest sequence of the company and year plus one. It is 1 for a year's first request, because
// COALESCE turns the empty MAX into 0. It must run inside the inserting transaction for the lock
// or unique key to matter.
int32_t TLeaveRequestRepository::NextSequence(int32_t ACompanyId, int32_t AYear) {
    // On SQL Server the range lock holds a concurrent submission of the company and year until this
    // transaction ends; elsewhere the unique key on company, year and sequence refuses a duplicate.
    const std::string_view sql =
        FIsSqlServer
            ? "SELECT COALESCE(MAX(numer_w_roku), 0) FROM mervish_wniosek WITH (UPDLOCK, HOLDLOCK) "
              "WHERE id_firma = :id_firma AND rok = :rok"
            : "SELECT COALESCE(MAX(numer_w_roku), 0) FROM mervish_wniosek WHERE id_firma = :id_firma "
              "AND rok = :rok";
    auto query = Open(sql, {StoreQuery::Int("id_firma", ACompanyId), StoreQuery::Int("rok", AYear)});
    return query->Fields(0).AsInteger() + 1;
}

int32_t TLeaveRequestRepository::InsertRequest(const TLeaveRequest& ARequest, std::string_view AAuthor,
                                               TDateTime AStamp) {
    std::string sql =
        "INSERT INTO mervish_wniosek (id_firma, numer, rok, numer_w_roku, id_umowa_wykonawca, "
        "rodzaj_nieobecnosci, data_od, data_do, godziny, uwagi, rodzaj_wniosku, "
        "id_mervish_wniosek_anulowany, "
        "stan, data_zlozenia, id_uzytkownik_zlozyl, decyzja_podstawa, utworzyl, data_utworzenia, zmienil, "
        "data_modyfikacji, wersja)";
    // OUTPUT has to sit between the column list and VALUES, hence the statement is built in three
    // parts.
    if (FIsSqlServer) sql += " OUTPUT INSERTED.id";
    sql +=
        " VALUES (:id_firma, :numer, :rok, :numer_w_roku, :id_umowa_wykonawca, :rodzaj_nieobecnosci, "
        ":data_od, "
        ":data_do, :godziny, :uwagi, :rodzaj_wniosku, :id_mervish_wniosek_anulowany, :stan, :data_zlozenia, "
        ":id_uzytkownik_zlozyl, 0, :utworzyl, :data_utworzenia, :zmienil, :data_modyfikacji, 0)";
    // State is always bound as submitted and the decision basis and version as literal 0, whatever
    // the request carries.
    return InsertedId(
        sql,
        {StoreQuery::Int("id_firma", ARequest.CompanyId), StoreQuery::TextOrNull("numer", ARequest.Number),
         StoreQuery::Int("rok", ARequest.Year), StoreQuery::Int("numer_w_roku", ARequest.Sequence),
         StoreQuery::Int("id_umowa_wykonawca", ARequest.PersonId),
         StoreQuery::Int("rodzaj_nieobecnosci", AbsenceKindCode(ARequest.AbsenceKind)),
         StoreQuery::Date("data_od", ARequest.DateFrom), StoreQuery::Date("data_do", ARequest.DateTo),
         HoursParam("godziny", ARequest.Hours), StoreQuery::TextOrNull("uwagi", ARequest.Notes),
         StoreQuery::Int("rodzaj_wniosku", LeaveRequestKindCode(ARequest.Kind)),
         StoreQuery::IntOrNull("id_mervish_wniosek_anulowany", ARequest.CancelledRequestId),
         StoreQuery::Int("stan", LeaveRequestStateCode(lrsSubmitted)),
         StoreQuery::Date("data_zlozenia", ARequest.SubmittedAt),
         StoreQuery::IntOrNull("id_uzytkownik_zlozyl", ARequest.SubmittedByUserId),
         StoreQuery::TextOrNull("utworzyl", AAuthor), StoreQuery::Date("data_utworzenia", AStamp),
         StoreQuery::TextOrNull("zmienil", AAuthor), StoreQuery::Date("data_modyfikacji", AStamp)});
}

void TLeaveRequestRepository::NotifySubmitted(const TLeaveRequest& ARequest) {
    if (!FNotifier) return;
    // The request is stored: a failing look-up of whom to tell is logged, never reported as a refusal.
    try {
        // The routing and the notifier's look-ups ask the same company and day.
        const std::shared_ptr<void> call = FResolver->BeginCall();
        const TDate today = Today();
        const TLeaveDeciders deciders = FResolver->Deciders(ARequest, today);
        SafeRequestSubmitted(FNotifier, ARequest, deciders);
        // Urgency here is judged against today, while InsertSubmitted judged it against the
        // submission stamp.
        if (ARequest.IsUrgent(today, FResolver->Settings(ARequest.CompanyId).EscalationDays))
            SafeRequestUrgent(FNotifier, ARequest, deciders);
    } catch (const Exception& e) {
        LogErrorFmt("Wnioski urlopowe - powiadomienie o złożeniu %s nie powiodło się: %s",
                    ARequest.NumberText(), e.Message());
    }
}
