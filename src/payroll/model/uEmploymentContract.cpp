/*
 * Implements the employment-contract model: stored codes for its enumerations, lookup texts, the
 * two termination dictionaries, normalisation, the terms in force on a day, and validation.
 * Enumerations turn into stored codes and back through TEnumCoding values, and into texts or years
 * through arrays indexed by ordinal. EmploymentTermsOn starts from a contract's own terms and lays
 * its latest valid change over them. ValidateEmploymentContract first builds the Normalized copy,
 * then runs its checks in a fixed order and returns the first failure. The termination rules in
 * ValidateTermination run only when HasTermination finds some termination datum.
 */
#include "payroll/model/uEmploymentContract.h"

#include <algorithm>
#include <iterator>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"

namespace {

// The upper bound is tied to the last enumerator, so an enumerator added after ekIndefinite moves
// the accepted code range with it; the message receives the rejected code through %d.
constexpr TEnumCoding<TEmploymentKind, EPayrollError> EmploymentKindCoding{
    1, ekIndefinite + 1, "Nieznany rodzaj umowy o pracę: %d."};
constexpr TEnumCoding<TEmploymentPayKind, EPayrollError> EmploymentPayKindCoding{
    1, epkHourly + 1, "Nieznany sposób wynagradzania: %d."};
constexpr TEnumCoding<TEmploymentCostsKind, EPayrollError> EmploymentCostsKindCoding{
    1, eckIncreased + 1, "Nieznany rodzaj kosztów uzyskania przychodu: %d."};
// Unlike the other three codings this one starts at 0, because education levels are stored as the
// bare ordinal.
constexpr TEnumCoding<TEducationLevel, EPayrollError> EducationLevelCoding{
    0, elHigher + 1, "Nieznany poziom wykształcenia: %d."};

// Indexed by the TEmploymentKind ordinal; the static_assert stops the build if the enumeration and
// the texts drift apart in size.
const char* const KindTexts[] = {"Na okres próbny", "Na czas określony", "Na czas nieokreślony"};
static_assert(std::size(KindTexts) == ekIndefinite + 1);

// Indexed by the TEducationLevel ordinal: elNone 0, elVocational 3, elSecondaryVocational 5,
// elSecondaryGeneral 4, elPostSecondary 6, elHigher 8. The order follows the enumeration, not the
// number of years.
constexpr int32_t EducationYears[] = {0, 3, 5, 4, 6, 8};
static_assert(std::size(EducationYears) == elHigher + 1);

// Both members point to string literals, so the entry pointers that the Find functions return stay
// valid for the whole run.
struct TDictionaryEntry {
    const char* Code;
    const char* Text;
};

// The social-insurance dictionary of modes of termination or expiry of employment.
constexpr TDictionaryEntry TerminationModes[] = {
    {"20R", "bez wypowiedzenia przez pracownika w związku z przejściem zakładu pracy na innego pracodawcę"},
    {"21R", "nieuzgodnienie nowych warunków pracy i płacy po przejęciu zakładu pracy"},
    {"22R", "na mocy porozumienia stron"},
    {"23R", "wypowiedzenie przez pracodawcę"},
    {"24R", "wypowiedzenie przez pracownika"},
    {"25R", "bez wypowiedzenia przez pracodawcę - naruszenie obowiązków pracowniczych"},
    {"26R", "bez wypowiedzenia przez pracodawcę - popełnienie przestępstwa"},
    {"27R", "bez wypowiedzenia przez pracodawcę - utrata koniecznych uprawnień"},
    {"28R", "z upływem czasu, na który była zawarta umowa o pracę"},
    {"29R", "z dniem ukończenia pracy, dla której wykonania była zawarta umowa"},
    {"30R", "ze skróconym okresem wypowiedzenia (art. 36¹ KP albo przepisy innych ustaw)"},
    {"31R", "przywrócenie do pracy i zatrudnienie u innego pracodawcy"},
    {"32R", "bez wypowiedzenia przez pracodawcę - niezdolność do pracy dłuższa niż 3 miesiące"},
    {"33R",
     "bez wypowiedzenia przez pracodawcę - wyczerpanie okresu zasiłkowego, świadczenia rehabilitacyjnego"},
    {"34R", "bez wypowiedzenia przez pracodawcę - usprawiedliwiona nieobecność dłuższa niż 1 miesiąc"},
    {"35R", "bez wypowiedzenia przez pracownika - orzeczenie o szkodliwym wpływie pracy na zdrowie"},
    {"36R", "bez wypowiedzenia przez pracownika - naruszenie obowiązków przez pracodawcę"},
    {"37R", "w przypadkach określonych w przepisach szczególnych, innych niż w części XVI"},
    {"38R", "powołanie u innego pracodawcy"},
    {"39R", "odwołanie"},
    {"40R", "odwołanie bez wypowiedzenia"},
    {"41R", "wygaśnięcie mandatu"},
    {"42R", "z pracownikiem młodocianym - orzeczenie lekarskie o pracy zagrażającej zdrowiu"},
    {"43R", "z przyczyn niedotyczących pracownika, grupowe zwolnienie - porozumienie stron"},
    {"44R", "z przyczyn niedotyczących pracownika, grupowe zwolnienie - wypowiedzenie"},
    {"45R", "z przyczyn niedotyczących pracownika, indywidualne zwolnienie - wypowiedzenie"},
    {"46R", "z przyczyn niedotyczących pracownika, indywidualne zwolnienie - porozumienie stron"},
    {"47W", "brak powrotu do pracy po zakończeniu stosunku pracy z wyboru"},
    {"48W", "śmierć pracownika"},
    {"49W", "śmierć pracodawcy"},
    {"50W", "tymczasowe aresztowanie"},
    {"51W", "powołanie do zawodowej służby wojskowej"},
    {"52W", "brak powrotu do pracy po zwolnieniu z czynnej służby wojskowej"},
    {"53W", "w przypadkach określonych w przepisach szczególnych"},
};

// The social-insurance dictionary of legal bases of termination ("456" does not exist).
constexpr TDictionaryEntry TerminationLegalBases[] = {
    {"400", "art. 23¹ § 4 KP (wypowiedzenie przez pracownika po przejściu zakładu pracy)"},
    {"401", "art. 23¹ § 5 KP (nieprzyjęcie nowych warunków po przejściu zakładu pracy)"},
    {"402", "art. 30 § 1 pkt 1 KP (porozumienie stron)"},
    {"403", "art. 30 § 1 pkt 2 KP (wypowiedzenie)"},
    {"404", "art. 30 § 1 pkt 3 w zw. z art. 52 § 1 pkt 1 KP"},
    {"405", "art. 30 § 1 pkt 3 w zw. z art. 52 § 1 pkt 2 KP"},
    {"406", "art. 30 § 1 pkt 3 w zw. z art. 52 § 1 pkt 3 KP"},
    {"407", "art. 30 § 1 pkt 4 KP (upływ czasu, na który zawarto umowę)"},
    {"408", "art. 30 § 1 pkt 5 KP w brzmieniu do 21.02.2016 r."},
    {"409", "art. 42 § 3 KP"},
    {"410", "art. 48 § 2 KP"},
    {"411", "art. 30 § 1 pkt 3 w zw. z art. 53 § 1 pkt 1 lit. a KP"},
    {"412", "art. 30 § 1 pkt 3 w zw. z art. 53 § 1 pkt 1 lit. b KP"},
    {"413", "art. 30 § 1 pkt 3 w zw. z art. 53 § 1 pkt 2 KP"},
    {"414", "art. 30 § 1 pkt 3 w zw. z art. 55 § 1 KP"},
    {"415", "art. 30 § 1 pkt 3 w zw. z art. 55 § 1¹ KP"},
    {"416", "art. 68³ KP"},
    {"417", "art. 70 § 2 KP"},
    {"418", "art. 70 § 3 KP"},
    {"419", "art. 73 § 2 KP"},
    {"420", "art. 201 § 2 KP"},
    {"421", "art. 30 § 1 pkt 2 KP w zw. z art. 1 ust. 1 ustawy o zwolnieniach grupowych (13.03.2003)"},
    {"422", "art. 30 § 1 pkt 2 KP w zw. z art. 10 ust. 1 ustawy o zwolnieniach grupowych (13.03.2003)"},
    {"423", "art. 74 KP"},
    {"424", "art. 63¹ § 1 KP (śmierć pracownika)"},
    {"425", "art. 63² § 1 KP (śmierć pracodawcy)"},
    {"426", "art. 66 § 1 KP (tymczasowe aresztowanie)"},
    {"427", "art. 63 KP w zw. z art. 18 ust. 2 ustawy o służbie wojskowej żołnierzy zawodowych"},
    {"428", "art. 63 KP w zw. z art. 122 ust. 1 ustawy o powszechnym obowiązku obrony RP"},
    {"429", "art. 30 § 1 pkt 1 KP w zw. z art. 2 ust. 1 pkt 29 lit. a ustawy o promocji zatrudnienia"},
    {"430", "art. 30 § 1 pkt 2 KP w zw. z art. 2 ust. 1 pkt 29 lit. a ustawy o promocji zatrudnienia"},
    {"431", "art. 30 § 1 pkt 1 KP w zw. z art. 2 ust. 1 pkt 29 lit. b ustawy o promocji zatrudnienia"},
    {"432", "art. 30 § 1 pkt 2 KP w zw. z art. 2 ust. 1 pkt 29 lit. b ustawy o promocji zatrudnienia"},
    {"433", "art. 30 § 1 pkt 1 KP w zw. z art. 3 ustawy o ochronie roszczeń pracowniczych"},
    {"434", "art. 30 § 1 pkt 2 KP w zw. z art. 3 ustawy o ochronie roszczeń pracowniczych"},
    {"435", "art. 30 § 1 pkt 1 KP w zw. z art. 4 ustawy o ochronie roszczeń pracowniczych"},
    {"436", "art. 30 § 1 pkt 2 KP w zw. z art. 4 ustawy o ochronie roszczeń pracowniczych"},
    {"437", "art. 30 § 1 pkt 1 KP w zw. z art. 5 ustawy o ochronie roszczeń pracowniczych"},
    {"438", "art. 30 § 1 pkt 2 KP w zw. z art. 5 ustawy o ochronie roszczeń pracowniczych"},
    {"439", "art. 30 § 1 pkt 1 KP w zw. z art. 6 ustawy o ochronie roszczeń pracowniczych"},
    {"440", "art. 30 § 1 pkt 2 KP w zw. z art. 6 ustawy o ochronie roszczeń pracowniczych"},
    {"441", "art. 30 § 1 pkt 1 KP w zw. z art. 8 ustawy o ochronie roszczeń pracowniczych"},
    {"442", "art. 30 § 1 pkt 2 KP w zw. z art. 8 ustawy o ochronie roszczeń pracowniczych"},
    {"443", "art. 30 § 1 pkt 1 KP w zw. z art. 8a ustawy o ochronie roszczeń pracowniczych"},
    {"444", "art. 30 § 1 pkt 2 KP w zw. z art. 8a ustawy o ochronie roszczeń pracowniczych"},
    {"445", "art. 27 ust. 1 pkt 2 ustawy o kuratorach sądowych"},
    {"446", "art. 62 ust. 1 pkt 2 ustawy o Państwowej Inspekcji Pracy"},
    {"447", "art. 71 ust. 1 pkt 4 ustawy o służbie cywilnej"},
    {"448", "art. 13 ust. 1 pkt 2 ustawy o pracownikach urzędów państwowych"},
    {"449",
     "art. 170 ust. 1 pkt 1 ustawy - Przepisy wprowadzające ustawę o Krajowej Administracji Skarbowej"},
    {"450",
     "art. 97 ust. 3 ustawy - Przepisy wprowadzające ustawę o zasadach zarządzania mieniem państwowym"},
    {"451", "art. 30 § 1 pkt 1 KP w okolicznościach z art. 20 ust. 1 pkt 1 lub 2 Karty Nauczyciela"},
    {"452", "art. 30 § 1 pkt 2 KP w okolicznościach z art. 20 ust. 1 pkt 1 lub 2 Karty Nauczyciela"},
    {"453", "art. 20 ust. 1 pkt 1 Karty Nauczyciela"},
    {"454", "art. 20 ust. 1 pkt 2 Karty Nauczyciela"},
    {"455", "art. 20 ust. 5c Karty Nauczyciela"},
    {"457", "art. 20 ust. 7 Karty Nauczyciela"},
    {"458", "art. 23 ust. 1 pkt 1 Karty Nauczyciela"},
    {"459", "art. 23 ust. 4 pkt 1 Karty Nauczyciela"},
    {"460", "art. 27 ust. 1 Karty Nauczyciela"},
    {"461", "art. 225 ust. 1, 6 i 10 ustawy - Przepisy wprowadzające ustawę - Prawo oświatowe"},
    {"462", "art. 225 ust. 7 pkt 1 ustawy - Przepisy wprowadzające ustawę - Prawo oświatowe"},
    {"463", "art. 226 ust. 1 ustawy - Przepisy wprowadzające ustawę - Prawo oświatowe"},
    {"550", "inna podstawa prawna (wpisz ją w opisie)"},
};

// The other side of each comparison is a std::string, so == compares content, not pointers.
const char* const OtherLegalBasis = "550";  // any other basis, written out in TerminationLegalText

constexpr int MaxPositionLength = 200;
constexpr int MaxWorkPlaceLength = 200;
// This limit applies only to TerminationLegalText, which Normalized keeps only with the code
// "550".
constexpr int MaxLegalTextLength = 72;
constexpr int32_t MaxWorkTimeDenominator = 100;
constexpr int32_t MaxCopyrightPercent = 100;
// 33 is the larger of the two yearly counts that EmployerSickPayDays can give.
constexpr int32_t MaxPreviousSickDays = 33;
// 840 months is 70 years, the bound the validation message states.
constexpr int32_t MaxPriorExperienceMonths = 840;
constexpr int32_t MaxSettlementMonths = 4;
// Used with IncMonth in the probation check of ValidateEmploymentContract.
constexpr int ProbationMonths = 3;

// A linear scan over the static table. The code is trimmed and then compared with SameText, so "
// 22r" finds "22R". Returns nullptr when nothing matches.
const TDictionaryEntry* FindTerminationMode(std::string_view code) {
    const std::string key = Trim(code);
    for (const auto& e : TerminationModes)
        if (SameText(e.Code, key)) return &e;
    return nullptr;
}

// Exact comparison after trimming: " 402 " finds its entry, but "0402" does not. "456" is missing
// from the table, so it is rejected.
const TDictionaryEntry* FindTerminationLegalBasis(std::string_view code) {
    const std::string key = Trim(code);
    for (const auto& e : TerminationLegalBases)
        if (key == e.Code) return &e;
    return nullptr;
}

// 3/4 passes, 5/4 fails because the numerator is larger, and 1/200 fails because the denominator
// is above 100. Zero or negative parts fail too.
bool IsValidWorkTime(int32_t numerator, int32_t denominator) {
    return numerator > 0 && denominator > 0 && numerator <= denominator &&
           denominator <= MaxWorkTimeDenominator;
}

// Both bounds are inclusive: Outside(100, 0, 100) is false and Outside(101, 0, 100) is true.
bool Outside(int32_t value, int32_t low, int32_t high) {
    return value < low || value > high;
}

TPayrollValidationResult Fail(TPayrollField field, std::string message) {
    return TPayrollValidationResult::Fail(field, std::move(message));
}

// Rules 20-25: only for a contract that carries termination data.
TPayrollValidationResult ValidateTermination(const TEmploymentContract& c) {
    // Termination data make sense only with a last day of employment, so this check comes before
    // the dictionary checks.
    if (c.EndDate == 0)
        return Fail(
            pfTermination,
            "Rozwiązanie umowy: podaj datę zakończenia (ostatni dzień zatrudnienia) na zakładce Umowa.");
    // Normalized has already upper-cased the code. The lookup also ignores case, so either step
    // alone would accept "22r".
    if (!IsKnownTerminationMode(c.TerminationModeCode))
        return Fail(
            pfTermination,
            "Rozwiązanie umowy: wybierz tryb rozwiązania / wygaśnięcia stosunku pracy ze słownika ZUS "
            "(np. 22R, 23R, 28R).");
    if (!IsKnownTerminationLegalBasis(c.TerminationLegalCode))
        return Fail(pfTermination,
                    "Rozwiązanie umowy: wybierz podstawę prawną ze słownika ZUS (np. 402, 403, 407).");
    // Normalized clears the text for any code other than "550", so only a "550" contract can reach
    // the length check with text.
    if (c.TerminationLegalCode == OtherLegalBasis && c.TerminationLegalText.empty())
        return Fail(pfTermination, "Rozwiązanie umowy: przy podstawie 550 (inna) wpisz podstawę prawną.");
    if (Utf16Length(c.TerminationLegalText) > MaxLegalTextLength)
        return Fail(pfTermination,
                    Format("Rozwiązanie umowy: podstawa prawna może mieć najwyżej %d znaki (ZUS ZWUA).",
                           MaxLegalTextLength));
    // A contract that has only the initiator set still counts as having a termination, and it
    // fails at the end-date or mode check above.
    if (c.TerminationInitiatedBy != 1 && c.TerminationInitiatedBy != 2)
        return Fail(
            pfTermination,
            "Rozwiązanie umowy: wybierz stronę inicjującą (pracownik albo pracodawca; umowa terminowa z "
            "upływem czasu - pracodawca).");
    return TPayrollValidationResult::Ok();
}

}  // namespace

// Each Code/FromCode pair delegates to its coding. The FromCode functions raise EPayrollError for
// codes out of range, as the header states.
int32_t EmploymentKindCode(TEmploymentKind kind) {
    return EmploymentKindCoding.Code(kind);
}
TEmploymentKind EmploymentKindFromCode(int32_t code) {
    return EmploymentKindCoding.FromCode(code);
}
int32_t EmploymentPayKindCode(TEmploymentPayKind kind) {
    return EmploymentPayKindCoding.Code(kind);
}
TEmploymentPayKind EmploymentPayKindFromCode(int32_t code) {
    return EmploymentPayKindCoding.FromCode(code);
}
int32_t EmploymentCostsKindCode(TEmploymentCostsKind kind) {
    return EmploymentCostsKindCoding.Code(kind);
}
TEmploymentCostsKind EmploymentCostsKindFromCode(int32_t code) {
    return EmploymentCostsKindCoding.FromCode(code);
}
int32_t EducationLevelCode(TEducationLevel level) {
    return EducationLevelCoding.Code(level);
}
TEducationLevel EducationLevelFromCode(int32_t code) {
    return EducationLevelCoding.FromCode(code);
}

// The enumeration is uint8_t, so one unsigned comparison also catches values cast from outside the
// enumeration; those give an empty text.
std::string EmploymentKindText(TEmploymentKind kind) {
    return kind < std::size(KindTexts) ? KindTexts[kind] : "";
}

bool IsTermEmploymentKind(TEmploymentKind kind) {
    return kind == ekProbation || kind == ekFixedTerm;
}

// Values outside the enumeration give 0 instead of reading past the table.
int32_t EducationLevelYears(TEducationLevel level) {
    return level < std::size(EducationYears) ? EducationYears[level] : 0;
}

// The fraction is not reduced: 2/4 stays "2/4".
std::string WorkTimeText(int32_t numerator, int32_t denominator) {
    return Format("%d/%d", numerator, denominator);
}

// For 3/4 this gives 0.75. The guard returns 0.0 instead of dividing by a zero or negative
// denominator.
double TEmploymentTerms::WorkTimeFraction() const {
    return WorkTimeDenominator > 0 ? double(WorkTimeNumerator) / WorkTimeDenominator : 0.0;
}

// The global qualifier reaches the free function; an unqualified call would find this member
// function itself.
std::string TEmploymentTerms::WorkTimeText() const {
    return ::WorkTimeText(WorkTimeNumerator, WorkTimeDenominator);
}

TEmploymentContract TEmploymentContract::Make(int32_t companyId, int32_t personId, TDateTime date) {
    TEmploymentContract c;
    c.CompanyId = companyId;
    c.PersonId = personId;
    c.Kind = ekIndefinite;
    c.ConclusionDate = c.StartDate = DateOf(date);
    c.WorkTimeNumerator = c.WorkTimeDenominator = 1;
    c.PayKind = epkMonthly;
    c.CostsKind = eckStandard;
    c.WorkTimeSystem = wtsBasic;
    c.SettlementMonths = 1;
    return c;
}

// Works on a copy, so the stored contract is unchanged. Dates are cut to whole days, so later
// comparisons see days only.
TEmploymentContract TEmploymentContract::Normalized() const {
    using CivilContract::NormalizeSpaces;
    TEmploymentContract c = *this;
    c.Number = NormalizeSpaces(Number);
    c.Position = NormalizeSpaces(Position);
    c.WorkPlace = NormalizeSpaces(WorkPlace);
    c.Notes = Trim(Notes);
    c.ConclusionDate = DateOf(ConclusionDate);
    c.StartDate = DateOf(StartDate);
    c.EndDate = DateOf(EndDate);
    c.SicknessInsuredFrom = DateOf(SicknessInsuredFrom);
    // All spaces are removed, not only runs of them, so "411 003" becomes "411003" before the
    // six-digit check.
    c.OccupationCode = StringReplaceAll(Trim(OccupationCode), " ", "");
    c.TerminationModeCode = AsciiUpperCase(Trim(TerminationModeCode));
    c.TerminationLegalCode = Trim(TerminationLegalCode);
    // The text survives only when the trimmed code is "550"; with any other basis it is discarded.
    c.TerminationLegalText =
        c.TerminationLegalCode == OtherLegalBasis ? NormalizeSpaces(TerminationLegalText) : std::string();
    // A default-built contract has SettlementMonths 0. It is lifted to 1 here so that it passes
    // the 1..4 range check.
    if (c.SettlementMonths == 0) c.SettlementMonths = 1;
    // Only the field for the chosen pay kind is kept, so the other can never carry a stale amount
    // into storage or the pay checks.
    if (c.PayKind == epkMonthly) c.HourlyRate = Money();
    if (c.PayKind == epkHourly) c.MonthlySalary = Money();
    return c;
}

// PayKind always comes from the contract, and EmploymentTermsOn never overwrites it.
TEmploymentTerms TEmploymentContract::Terms() const {
    TEmploymentTerms t;
    t.ValidFrom = StartDate;
    t.Position = Position;
    t.WorkTimeNumerator = WorkTimeNumerator;
    t.WorkTimeDenominator = WorkTimeDenominator;
    t.PayKind = PayKind;
    t.MonthlySalary = MonthlySalary;
    t.HourlyRate = HourlyRate;
    return t;
}

// Both ends are inclusive, and an EndDate of 0 leaves the contract open to the future.
bool TEmploymentContract::ActiveOn(TDateTime date) const {
    const TDate day = DateOf(date);
    return DateOf(StartDate) <= day && (EndDate == 0 || day <= DateOf(EndDate));
}

// The result is the month clipped to the contract. For example, an open-ended contract that starts
// on the 15th of a 31-day month gives the 15th to the 31st. The method returns false when the
// contract starts after the month or ends before it, and when TryEncodeDate rejects the month, for
// example month 13.
bool TEmploymentContract::PeriodInMonth(int32_t year, int32_t month, TDate& first, TDate& last) const {
    first = last = 0;
    TDate monthStart;
    if (StartDate == 0 || !TryEncodeDate(year, month, 1, monthStart)) return false;
    const TDate from = std::max(monthStart, DateOf(StartDate));
    TDate to = EndOfTheMonth(monthStart);
    if (EndDate != 0) to = std::min(to, DateOf(EndDate));
    if (to < from) return false;
    first = from;
    last = to;
    return true;
}

// Whitespace-only texts do not count, so a stray space does not trigger the termination rules.
bool TEmploymentContract::HasTermination() const {
    return !Trim(TerminationModeCode).empty() || !Trim(TerminationLegalCode).empty() ||
           !Trim(TerminationLegalText).empty() || TerminationInitiatedBy != 0;
}

int32_t EmploymentContractCount(const std::vector<TEmploymentContract>& contracts) {
    return static_cast<int32_t>(contracts.size());
}
void AddEmploymentContract(std::vector<TEmploymentContract>& contracts, const TEmploymentContract& contract) {
    contracts.push_back(contract);
}
// IndexOfId returns -1 when no contract has the Id.
int32_t IndexOfEmploymentContract(const std::vector<TEmploymentContract>& contracts, int32_t id) {
    return IndexOfId(contracts, id);
}
void AddEmploymentChange(std::vector<TEmploymentChange>& changes, const TEmploymentChange& change) {
    changes.push_back(change);
}

// Scans every change and keeps a pointer to the best candidate: same contract, ValidFrom on or
// before the day, latest ValidFrom, and on equal days the higher Id. For example, with changes
// from the 10th (Id 5), the 10th (Id 7) and the 20th, a query for the 15th takes Id 7. Changes
// later than the day are ignored, so the contract's own terms apply until the first change.
TEmploymentTerms EmploymentTermsOn(const std::vector<TEmploymentChange>& changes,
                                   const TEmploymentContract& contract, TDateTime date) {
    TEmploymentTerms terms = contract.Terms();
    const TDate day = DateOf(date);
    const TEmploymentChange* latest = nullptr;
    for (const auto& ch : changes) {
        if (ch.ContractId != contract.Id || DateOf(ch.ValidFrom) > day) continue;
        if (!latest || DateOf(ch.ValidFrom) > DateOf(latest->ValidFrom) ||
            (DateOf(ch.ValidFrom) == DateOf(latest->ValidFrom) && ch.Id > latest->Id))
            latest = &ch;
    }
    // Every field a change carries is copied, including a zero amount for the pay kind the
    // contract does not use; PayKind is left as the contract's.
    if (latest) {
        terms.ValidFrom = latest->ValidFrom;
        terms.Position = latest->Position;
        terms.WorkTimeNumerator = latest->WorkTimeNumerator;
        terms.WorkTimeDenominator = latest->WorkTimeDenominator;
        terms.MonthlySalary = latest->MonthlySalary;
        terms.HourlyRate = latest->HourlyRate;
    }
    return terms;
}

// Both text functions return an empty string for a code outside their dictionary, so callers
// cannot tell an unknown code from a missing one by the text alone.
std::string TerminationModeText(std::string_view code) {
    const TDictionaryEntry* e = FindTerminationMode(code);
    return e ? e->Text : "";
}
std::string TerminationLegalBasisText(std::string_view code) {
    const TDictionaryEntry* e = FindTerminationLegalBasis(code);
    return e ? e->Text : "";
}
bool IsKnownTerminationMode(std::string_view code) {
    return FindTerminationMode(code) != nullptr;
}
bool IsKnownTerminationLegalBasis(std::string_view code) {
    return FindTerminationLegalBasis(code) != nullptr;
}

// The checks run on the Normalized copy, so trimming, code cleaning and pay-field zeroing happen
// before any rule sees the data. The order decides which single message the user gets.
TPayrollValidationResult ValidateEmploymentContract(const TEmploymentContract& contract) {
    const TEmploymentContract c = contract.Normalized();
    if (c.PersonId == 0) return Fail(pfPerson, "Wybierz pracownika (osobę z kartoteki).");
    if (c.Number.empty()) return Fail(pfNumber, "Podaj numer umowy o pracę.");
    if (c.ConclusionDate == 0) return Fail(pfConclusionDate, "Podaj datę zawarcia umowy.");
    if (c.StartDate == 0) return Fail(pfStartDate, "Podaj datę rozpoczęcia pracy.");
    if (c.EndDate != 0 && c.EndDate < c.StartDate)
        return Fail(pfEndDate, "Data zakończenia jest wcześniejsza niż data rozpoczęcia.");
    // The message is built from the kind's text in lower case, for example "Umowa na czas
    // określony wymaga daty zakończenia."
    if (IsTermEmploymentKind(c.Kind) && c.EndDate == 0)
        return Fail(pfEndDate,
                    "Umowa " + PolishLowerCase(EmploymentKindText(c.Kind)) + " wymaga daty zakończenia.");
    // Three months on is clipped to a shorter month's end, so from 31 January even 30 April is too long.
    if (c.Kind == ekProbation && c.EndDate >= IncMonth(c.StartDate, ProbationMonths))
        return Fail(pfEndDate,
                    "Umowa na okres próbny może trwać najwyżej 3 miesiące (art. 25 § 2 Kodeksu pracy).");
    if (c.Position.empty()) return Fail(pfPosition, "Podaj stanowisko.");
    if (Utf16Length(c.Position) > MaxPositionLength)
        return Fail(pfPosition, Format("Stanowisko może mieć najwyżej %d znaków.", MaxPositionLength));
    // An overlong work place is reported with pfNone, so no field is singled out for it.
    if (Utf16Length(c.WorkPlace) > MaxWorkPlaceLength)
        return Fail(pfNone,
                    Format("Miejsce wykonywania pracy może mieć najwyżej %d znaków.", MaxWorkPlaceLength));
    if (!IsValidWorkTime(c.WorkTimeNumerator, c.WorkTimeDenominator))
        return Fail(
            pfWorkTime,
            "Wymiar etatu: licznik i mianownik dodatnie, licznik nie większy niż mianownik (np. 1/1, 1/2, "
            "3/4).");
    // Only the amount for the chosen pay kind is required, because Normalized has already zeroed
    // the other one.
    if (c.PayKind == epkMonthly && c.MonthlySalary <= Money(0))
        return Fail(pfSalary, "Podaj wynagrodzenie miesięczne.");
    if (c.PayKind == epkHourly && c.HourlyRate <= Money(0))
        return Fail(pfHourlyRate, "Podaj stawkę za godzinę.");
    if (Outside(c.CopyrightPercent, 0, MaxCopyrightPercent))
        return Fail(pfCopyright, "Część wynagrodzenia za prawa autorskie: 0-100%.");
    // An earlier date is allowed, for insurance carried over from before the contract; a date
    // after the start is not.
    if (c.SicknessInsuredFrom != 0 && c.SicknessInsuredFrom > c.StartDate)
        return Fail(
            pfSicknessInsuredFrom,
            "Ubezpieczenie chorobowe bez przerwy od dnia - nie później niż rozpoczęcie pracy (wcześniejsza "
            "data - ubezpieczenie u poprzedniego pracodawcy z przerwą do 30 dni).");
    if (Outside(c.PreviousSickDays, 0, MaxPreviousSickDays))
        return Fail(
            pfPreviousSickDays,
            "Dni wynagrodzenia chorobowego u poprzednich pracodawców w roku rozpoczęcia: 0-33 (świadectwo "
            "pracy).");
    if (Outside(c.PriorExperienceMonths, 0, MaxPriorExperienceMonths))
        return Fail(pfPriorExperience, "Staż pracy przed umową: 0-70 lat.");
    if (Outside(c.SettlementMonths, 1, MaxSettlementMonths))
        return Fail(pfSettlementMonths, "Okres rozliczeniowy czasu pracy: 1-4 miesiące.");
    // An empty code is allowed. Spaces were removed by Normalized before this check.
    if (!c.OccupationCode.empty() && !CivilContract::IsValidOccupationCode(c.OccupationCode))
        return Fail(pfOccupation,
                    "Kod wykonywanego zawodu ma 6 cyfr (klasyfikacja zawodów i specjalności, np. 411003).");
    // Without any termination datum the contract is valid here, and ValidateTermination is not
    // called.
    if (!c.HasTermination()) return TPayrollValidationResult::Ok();
    return ValidateTermination(c);
}

// Unlike contract validation, the change is not normalised; only its position is trimmed, and only
// for the emptiness check.
TPayrollValidationResult ValidateEmploymentChange(const TEmploymentChange& change,
                                                  const TEmploymentContract& contract) {
    const TDate validFrom = DateOf(change.ValidFrom);
    if (change.ContractId == 0) return Fail(pfNone, "Zmiana wymaga zapisanej umowy o pracę.");
    if (validFrom == 0) return Fail(pfValidFrom, "Podaj datę, od której obowiązuje zmiana.");
    // ValidFrom must come strictly after the contract's start, because terms from the first day
    // are changed in the contract itself.
    if (validFrom <= DateOf(contract.StartDate))
        return Fail(
            pfValidFrom,
            "Zmiana obowiązuje po dniu rozpoczęcia umowy (warunki od rozpoczęcia zmienia się w umowie).");
    // A change may start on the contract's EndDate itself, but not after it.
    if (contract.EndDate != 0 && validFrom > DateOf(contract.EndDate))
        return Fail(pfValidFrom, "Zmiana obowiązuje po zakończeniu umowy.");
    if (Trim(change.Position).empty()) return Fail(pfPosition, "Podaj stanowisko.");
    if (!IsValidWorkTime(change.WorkTimeNumerator, change.WorkTimeDenominator))
        return Fail(pfWorkTime,
                    "Wymiar etatu: licznik i mianownik dodatnie, licznik nie większy niż mianownik.");
    // The required amount follows the contract's pay kind, because a change carries no pay kind of
    // its own.
    if (contract.PayKind == epkMonthly && change.MonthlySalary <= Money(0))
        return Fail(pfSalary, "Podaj wynagrodzenie miesięczne.");
    if (contract.PayKind == epkHourly && change.HourlyRate <= Money(0))
        return Fail(pfHourlyRate, "Podaj stawkę za godzinę.");
    return TPayrollValidationResult::Ok();
}
