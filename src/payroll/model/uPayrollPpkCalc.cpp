// The PPK calculations over settings, membership entries, contracts and payments.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uAppDateText.h"
#include "payroll/model/uPayrollPpk.h"

namespace {

constexpr int32_t OnRequestAge = 55;  // from this age enrolment and re-enrolment need the person's request
constexpr int32_t MaxAge = 70;        // from this age the person cannot take part
// The days of earlier employment within 12 months that ObligationDate must see before the
// obligation runs from the start day itself.
constexpr int32_t EarlierEmploymentDays = 90;

std::string Dt(TDateTime date) {
    return AppDateText::DateText(date);
}

// Shared by RatesOn and RatesForPayment, which differ only in forPayment. That flag changes only
// how a resignation in the date's month is treated. An empty TPpkRates, inactive with zero rates,
// means no contribution.
TPpkRates Rates(const std::vector<TPpkMember>& members, const std::vector<TPpkSettings>& settings,
                const TContractPerson& person, TDateTime date, bool forPayment) {
    TPpkMember member;
    // With no entry in force on the day the person is not a member, so the result is inactive.
    if (!LatestPpkMember(members, person.Id, date, member)) return {};
    TPpkRates rates;
    const TDate day = DateOf(date);
    const TDate resigned = DateOf(member.ResignDate);
    // With a resignation on the 20th, a payment on the 25th of that month still carries
    // contributions. RatesOn for that same day is inactive.
    const bool paidInResignationMonth =
        forPayment && YearOf(resigned) == YearOf(day) && MonthOf(resigned) == MonthOf(day);
    // From the 1st of the resignation's month, contributions stop until the re-enrolment date
    // computed from the resignation day.
    if (resigned != 0 && day >= StartOfTheMonth(resigned) && !paidInResignationMonth) {
        const TDate reenrolment = NextReenrolmentDate(resigned);
        // A person aged 55 or more on that re-enrolment date stays inactive for as long as this
        // entry is in force, because the date is always computed from the same resignation.
        // Without a birth date AgeReached is false, so re-enrolment applies.
        if (day < reenrolment || AgeReached(person.BirthDate, reenrolment, OnRequestAge)) return {};
        rates.Reenrolled = true;
    }
    // The settings in force supply only their Id and the company's extra rate. With none, the Id
    // is 0 and the rate is zero.
    const TPpkSettings inForce = PpkSettingsOn(settings, day);
    rates.Active = true;
    rates.MemberId = member.Id;
    rates.SettingsId = inForce.Id;
    rates.EmployeeBasic = member.EmployeeBasic;
    rates.EmployeeExtra = member.EmployeeExtra;
    // 15000 units is 1.5 on the same scale that Percent uses.
    rates.EmployerBasic = Money::FromUnits(15000);
    // The flag is checked here as well, so an entry that was never normalised still falls back to
    // the company rate.
    rates.EmployerExtra = member.EmployerExtraOwn ? member.EmployerExtra : inForce.EmployerExtra;
    return rates;
}

bool PersonsContract(const TEmploymentContract& c, int32_t personId) {
    // A contract without a start day is ignored at every step of ObligationDate.
    return c.PersonId == personId && c.StartDate != 0;
}

// The person's entry with the latest DateFrom (then the higher Id), whatever the date.
const TPpkMember* LatestEntry(const std::vector<TPpkMember>& members, int32_t personId) {
    const TPpkMember* latest = nullptr;
    for (const auto& m : members)
        if (m.PersonId == personId && (!latest || DateOf(m.DateFrom) > DateOf(latest->DateFrom) ||
                                       (DateOf(m.DateFrom) == DateOf(latest->DateFrom) && m.Id > latest->Id)))
            latest = &m;
    return latest;
}

TPpkNotice PersonNotice(const TContractPerson& person, TPpkNoticeKind kind, TDate date, std::string text) {
    return {person.Id, person.NameLastFirst(), kind, date, std::move(text)};
}

void AddSettingsNotice(std::vector<TPpkNotice>& notices, const std::vector<TPpkMember>& members,
                       const std::vector<TPpkSettings>& settings, TDate day) {
    // This only asks whether any settings start on or before the day. The record itself is picked
    // below.
    const bool inForce = std::any_of(settings.begin(), settings.end(),
                                     [day](const TPpkSettings& s) { return DateOf(s.ValidFrom) <= day; });
    if (!inForce) {
        // Without members nothing is due, so missing settings raise no notice.
        if (!members.empty())
            notices.push_back({0, "", pnkSettings, 0,
                               "Wpisz ustawienia PPK firmy (instytucja finansowa, rachunek do wpłat, wpłata "
                               "dodatkowa pracodawcy) obowiązujące od dnia umowy o zarządzanie PPK."});
        return;
    }
    const TPpkSettings current = PpkSettingsOn(settings, day);
    // The settings exist but have no account, which validation allows.
    if (current.Account.empty())
        notices.push_back({0, "", pnkSettings, 0,
                           "Ustawienia PPK bez rachunku do wpłat - przelew wpłat do " + current.Institution +
                               " niemożliwy."});
}

void AddReenrolmentNotice(std::vector<TPpkNotice>& notices, const TContractPerson& person,
                          const TPpkMember& latest) {
    // Only a resignation leads to a notice. A current entry without one needs nothing.
    if (latest.ResignDate == 0) return;
    const TDate reenrolment = NextReenrolmentDate(latest.ResignDate);
    const TDate deadline = ReenrolmentInfoDeadline(reenrolment);
    // Ages are taken on the re-enrolment date. At 70 or more there is no notice, from 55 to 69
    // re-enrolment is only on request, and anyone younger is re-enrolled automatically with the
    // deadline at the end of February.
    if (AgeReached(person.BirthDate, reenrolment, MaxAge)) return;
    if (AgeReached(person.BirthDate, reenrolment, OnRequestAge))
        notices.push_back(
            PersonNotice(person, pnkReenrolOnRequest, deadline,
                         Format("Deklaracja rezygnacji z %s: wznowienie wpłat od %s tylko na wniosek "
                                "pracownika złożony do %s "
                                "(art. 23 ust. 9) - wniosek: nowy wpis od 1. dnia następnego miesiąca.",
                                Dt(latest.ResignDate), Dt(reenrolment), Dt(deadline))));
    else
        notices.push_back(PersonNotice(
            person, pnkReenrol, deadline,
            Format(
                "Deklaracja rezygnacji z %s: od %s wpłaty naliczane ponownie (art. 23 ust. 6) - poinformuj "
                "pracownika do %s (ust. 5). Ponowna deklaracja (od 1 marca) - nowy wpis z dniem od i dniem "
                "rezygnacji równym dniu deklaracji.",
                Dt(latest.ResignDate), Dt(reenrolment), Dt(deadline))));
}

void AddEnrolmentNotice(std::vector<TPpkNotice>& notices, const TContractPerson& person, TDate day,
                        TDate obligation, TDate start) {
    // Ages are taken on the notice day here, not on a re-enrolment date.
    if (AgeReached(person.BirthDate, day, MaxAge)) return;
    if (AgeReached(person.BirthDate, day, OnRequestAge)) {
        notices.push_back(PersonNotice(person, pnkOnRequest, 0,
                                       "Pracownik ma ukończone 55 lat - umowę o prowadzenie PPK zawiera się "
                                       "tylko na jego wniosek (art. 15 "
                                       "ust. 2 ustawy o PPK); bez wniosku wpłat nie nalicza się."));
        return;
    }
    const TDate deadline = PpkEnrolmentDeadline(obligation);
    // The deadline day itself still counts as in time. Only a deadline already past gives the late
    // notice.
    if (deadline < day)
        notices.push_back(PersonNotice(
            person, pnkEnrolLate, deadline,
            Format("Termin zawarcia umowy o prowadzenie PPK minął %s - umowa zawarta z mocy prawa (art. 17); "
                   "wpisz uczestnika od dnia umowy i przelicz listy płac (zaległe wpłaty).",
                   Dt(deadline))));
    else
        notices.push_back(PersonNotice(person, pnkEnrol, deadline,
                                       Format("3 miesiące zatrudnienia upływają %s. Umowa o prowadzenie PPK "
                                              "- nie wcześniej niż %s, najpóźniej "
                                              "do %s (art. 16 ust. 1), chyba że pracownik złoży deklarację "
                                              "rezygnacji (wpis z dniem od równym "
                                              "dniu deklaracji).",
                                              Dt(obligation), Dt(start + 14), Dt(deadline))));
}

// The fields a payroll item and a civil-contract bill share under the same names.
template <class TPayment>
TPpkMonthLine PaymentLine(const TPayment& payment) {
    TPpkMonthLine line;
    line.PersonId = payment.PersonId;
    line.PersonName = payment.PersonName;
    line.PaymentDate = payment.PaymentDate;
    line.Base = payment.PpkBase;
    line.EmployeeBasic = payment.PpkEmployee;
    line.EmployeeExtra = payment.PpkEmployeeExtra;
    line.EmployerBasic = payment.PpkEmployer;
    line.EmployerExtra = payment.PpkEmployerExtra;
    return line;
}

bool PaidIn(TDateTime paymentDate, int32_t year, int32_t month) {
    // A payment without a date belongs to no month.
    return paymentDate != 0 && YearOf(paymentDate) == year && MonthOf(paymentDate) == month;
}

}  // namespace

TPpkRates TPpkCalc::RatesOn(const std::vector<TPpkMember>& members, const std::vector<TPpkSettings>& settings,
                            const TContractPerson& person, TDateTime date) {
    return Rates(members, settings, person, date, false);
}

TPpkRates TPpkCalc::RatesForPayment(const std::vector<TPpkMember>& members,
                                    const std::vector<TPpkSettings>& settings, const TContractPerson& person,
                                    TDateTime paymentDate) {
    return Rates(members, settings, person, paymentDate, true);
}

TDate TPpkCalc::ObligationDate(const std::vector<TEmploymentContract>& contracts, int32_t personId,
                               TDateTime date, TDate& start) {
    // start is reset first, so a person with no covering contract gets 0 for both results.
    start = 0;
    // Of the person's contracts active on the date, the earliest start is taken.
    for (const auto& c : contracts)
        if (PersonsContract(c, personId) && c.ActiveOn(date) && (start == 0 || DateOf(c.StartDate) < start))
            start = DateOf(c.StartDate);
    if (start == 0) return 0;
    // Back over contracts that adjoin or overlap without a gap.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto& c : contracts)
            if (PersonsContract(c, personId) && DateOf(c.StartDate) < start &&
                (c.EndDate == 0 || DateOf(c.EndDate) >= start - 1)) {
                start = DateOf(c.StartDate);
                moved = true;
            }
    }
    // Earlier contracts ending at least two days before start are counted in inclusive days, but
    // only from 12 months before start.
    const TDate yearBefore = DateOf(IncMonth(start, -12));
    int32_t earlierDays = 0;
    for (const auto& c : contracts) {
        // Open-ended contracts and those reaching the merged span are skipped here.
        if (!PersonsContract(c, personId) || c.EndDate == 0 || DateOf(c.EndDate) >= start - 1) continue;
        const TDate from = std::max(DateOf(c.StartDate), yearBefore);
        if (from <= DateOf(c.EndDate)) earlierDays += static_cast<int32_t>(DateOf(c.EndDate) - from) + 1;
    }
    // With no earlier employment the result is three months from start minus one day, so a start
    // on 10 January gives 9 April.
    if (earlierDays == 0) return DateOf(IncMonth(start, 3)) - 1;
    // Earlier days shorten the wait. With 30 earlier days and start S, the result is S + 60 − 1 =
    // S + 59.
    if (earlierDays < EarlierEmploymentDays) return start + (EarlierEmploymentDays - earlierDays) - 1;
    // With 90 or more earlier days, the obligation runs from the start day itself.
    return start;
}

std::vector<TPpkNotice> TPpkCalc::Notices(const std::vector<TEmploymentContract>& contracts,
                                          const std::vector<TContractPerson>& persons,
                                          const std::vector<TPpkMember>& members,
                                          const std::vector<TPpkSettings>& settings, TDateTime date) {
    const TDate day = DateOf(date);
    std::vector<TPpkNotice> notices;
    AddSettingsNotice(notices, members, settings, day);
    for (const auto& person : persons) {
        TDate start = 0;
        // Only persons with a contract covering the day are considered.
        const TDate obligation = ObligationDate(contracts, person.Id, day, start);
        if (obligation == 0) continue;
        // Any entry, even one starting later, means the person is enrolled, so only a re-enrolment
        // notice can follow. Without any entry the person gets an enrolment notice.
        if (const TPpkMember* latest = LatestEntry(members, person.Id))
            AddReenrolmentNotice(notices, person, *latest);
        else
            AddEnrolmentNotice(notices, person, day, obligation, start);
    }
    return notices;
}

TPpkMonth TPpkCalc::BuildMonth(const std::vector<TPayrollItem>& items,
                               const std::vector<TContractBill>& bills,
                               const std::vector<TPpkSettings>& settings, int32_t year, int32_t month,
                               const TPpkExclusions& exclusions) {
    TPpkMonth result;
    result.Year = year;
    result.Month = month;
    // The 1st of the following month plus 14 days is the 15th.
    result.DueDate = DateOf(IncMonth(EncodeDate(year, month, 1), 1)) + 14;
    auto addLine = [&](TPpkMonthLine line) {
        // Institution and account come from the settings on the payment day. Payments in one month
        // on both sides of a settings change therefore land in different groups.
        const TPpkSettings inForce = PpkSettingsOn(settings, line.PaymentDate);
        line.Institution = inForce.Institution;
        line.Account = inForce.Account;
        result.AddLine(line);
    };
    for (const auto& item : items) {
        // Only payments dated in the month with a positive PPK total are taken, and items come
        // before bills in Lines.
        if (!PaidIn(item.PaymentDate, year, month) || item.PpkTotal() <= Money()) continue;
        TPpkMonthLine line = PaymentLine(item);
        line.ItemId = item.Id;
        line.PayrollId = item.PayrollId;
        line.PayrollNumber = item.PayrollNumber;
        // Approval decides whether the group counts the money as Employee and Employer or as
        // Draft.
        line.Approved = item.PayrollStatus == prsApproved;
        line.Refunded = exclusions.HasItem(item.Id);
        addLine(line);
    }
    for (const auto& bill : bills) {
        if (!PaidIn(bill.PaymentDate, year, month) ||
            bill.PpkEmployeeTotal() + bill.PpkEmployerTotal() <= Money())
            continue;
        TPpkMonthLine line = PaymentLine(bill);
        line.BillId = bill.Id;
        line.PayrollNumber = bill.Number;
        line.Approved = bill.Status == cbsApproved;
        line.Refunded = exclusions.HasBill(bill.Id);
        addLine(line);
    }
    return result;
}

std::vector<TPpkInstitutionChange> TPpkCalc::InstitutionChanges(const std::vector<TPpkSettings>& settings) {
    std::vector<TPpkSettings> sorted = settings;
    // Same day then higher Id is the order TakesOver uses to choose the settings in force.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TPpkSettings& a, const TPpkSettings& b) {
        const TDate da = DateOf(a.ValidFrom), db = DateOf(b.ValidFrom);
        return da != db ? da < db : a.Id < b.Id;
    });
    std::vector<TPpkInstitutionChange> changes;
    // Starting at 1 means the first settings is never a change. Names are compared trimmed and
    // ignoring case and are stored trimmed. A return to an earlier institution counts as a new
    // change.
    for (size_t i = 1; i < sorted.size(); ++i) {
        const std::string before = Trim(sorted[i - 1].Institution), now = Trim(sorted[i].Institution);
        if (!SameText(before, now))
            changes.push_back({sorted[i].Id, DateOf(sorted[i].ValidFrom), before, now});
    }
    return changes;
}
