/*
 * Implements the in-memory civil-contract model declared in the header: code conversions for each
 * enumeration, values derived from them, the age rules, bill totals, the proposed payment day and
 * the vector helpers the stores use. Each conversion goes through one TEnumCoding constant per
 * enumeration, defined once in the anonymous namespace, so Code and FromCode share one range and
 * one message. Nothing here keeps state between calls or touches the database; each result depends
 * only on the arguments and the object called on.
 */
#include "payroll/contracts/uCivilContract.h"

#include "core/EnumCode.h"
#include "core/IdentifierChecks.h"
#include "core/Text.h"

namespace {

// Every coding built from this alias raises ECivilContractError for an unknown code.
template <class E>
using Coding = TEnumCoding<E, ECivilContractError>;

// Each coding takes three things: the code of the first enumerator (1 for the ordinal + 1 enums, 0
// for the bare-ordinal ones), the last enumerator + 1, and the message for an unknown code. An
// enumerator appended to an enum needs its coding's bound moved here too.
constexpr Coding<TContractKind> ContractKindCoding{1, ckSpecificWork + 1, "Nieznany rodzaj umowy: %d."};
constexpr Coding<TContractPayKind> ContractPayKindCoding{1, cpkHourly + 1,
                                                         "Nieznany sposób ustalenia wynagrodzenia: %d."};
constexpr Coding<TContractStatus> ContractStatusCoding{1, cstCancelled + 1, "Nieznany stan umowy: %d."};
constexpr Coding<TPersonBusiness> PersonBusinessCoding{0, pbStartRelief + 1,
                                                       "Nieznany rodzaj działalności wykonawcy: %d."};
constexpr Coding<TPensionRight> PensionRightCoding{0, prDisability + 1,
                                                   "Nieznane prawo do emerytury / renty: %d."};
constexpr Coding<TDisabilityDegree> DisabilityDegreeCoding{0, ddSevere + 1,
                                                           "Nieznany stopień niepełnosprawności: %d."};
constexpr Coding<TTaxRelief> TaxReliefCoding{0, trReturn + 1, "Nieznana ulga w PIT: %d."};
constexpr Coding<TPit2Fraction> Pit2FractionCoding{0, p2ThirtySixth + 1, "Nieznane oświadczenie PIT-2: %d."};
constexpr Coding<TContractBillStatus> ContractBillStatusCoding{1, cbsApproved + 1,
                                                               "Nieznany stan rachunku: %d."};
constexpr Coding<TContractInsurance> ContractInsuranceCoding{0, ciVoluntary + 1,
                                                             "Nieznany tytuł ubezpieczeń: %d."};
constexpr Coding<TContractTaxMode> ContractTaxModeCoding{1, ctmExempt + 1,
                                                         "Nieznany sposób opodatkowania: %d."};
constexpr Coding<TBillRelief> BillReliefCoding{0, brSenior + 1, "Nieznana ulga rachunku: %d."};
// Never raises: an unknown code reads as bpAuto.
constexpr Coding<TBenefitsPayer> BenefitsPayerCoding{0, bpZus + 1, ""};

template <class T>
void DeleteAt(std::vector<T>& list, int32_t index) {
    // The size is widened to int64 before subtracting, so an empty list gives an upper bound of -1
    // instead of wrapping, and every index then fails the check.
    CivilContract::CheckArrayIndex(index, static_cast<int64_t>(list.size()) - 1);
    list.erase(list.begin() + index);
}

template <class T>
int32_t IndexOfId(const std::vector<T>& list, int32_t id) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Id == id) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

int32_t ContractKindCode(TContractKind value) {
    return ContractKindCoding.Code(value);
}
TContractKind ContractKindFromCode(int32_t code) {
    return ContractKindCoding.FromCode(code);
}
int32_t ContractPayKindCode(TContractPayKind value) {
    return ContractPayKindCoding.Code(value);
}
TContractPayKind ContractPayKindFromCode(int32_t code) {
    return ContractPayKindCoding.FromCode(code);
}
int32_t ContractStatusCode(TContractStatus value) {
    return ContractStatusCoding.Code(value);
}
TContractStatus ContractStatusFromCode(int32_t code) {
    return ContractStatusCoding.FromCode(code);
}
int32_t PersonBusinessCode(TPersonBusiness value) {
    return PersonBusinessCoding.Code(value);
}
TPersonBusiness PersonBusinessFromCode(int32_t code) {
    return PersonBusinessCoding.FromCode(code);
}
int32_t PensionRightCode(TPensionRight value) {
    return PensionRightCoding.Code(value);
}
TPensionRight PensionRightFromCode(int32_t code) {
    return PensionRightCoding.FromCode(code);
}
int32_t DisabilityDegreeCode(TDisabilityDegree value) {
    return DisabilityDegreeCoding.Code(value);
}
TDisabilityDegree DisabilityDegreeFromCode(int32_t code) {
    return DisabilityDegreeCoding.FromCode(code);
}
int32_t TaxReliefCode(TTaxRelief value) {
    return TaxReliefCoding.Code(value);
}
TTaxRelief TaxReliefFromCode(int32_t code) {
    return TaxReliefCoding.FromCode(code);
}
int32_t Pit2FractionCode(TPit2Fraction value) {
    return Pit2FractionCoding.Code(value);
}
TPit2Fraction Pit2FractionFromCode(int32_t code) {
    return Pit2FractionCoding.FromCode(code);
}
int32_t ContractBillStatusCode(TContractBillStatus value) {
    return ContractBillStatusCoding.Code(value);
}
TContractBillStatus ContractBillStatusFromCode(int32_t code) {
    return ContractBillStatusCoding.FromCode(code);
}
int32_t ContractInsuranceCode(TContractInsurance value) {
    return ContractInsuranceCoding.Code(value);
}
TContractInsurance ContractInsuranceFromCode(int32_t code) {
    return ContractInsuranceCoding.FromCode(code);
}
int32_t ContractTaxModeCode(TContractTaxMode value) {
    return ContractTaxModeCoding.Code(value);
}
TContractTaxMode ContractTaxModeFromCode(int32_t code) {
    return ContractTaxModeCoding.FromCode(code);
}
int32_t BillReliefCode(TBillRelief value) {
    return BillReliefCoding.Code(value);
}
TBillRelief BillReliefFromCode(int32_t code) {
    return BillReliefCoding.FromCode(code);
}
int32_t BenefitsPayerCode(TBenefitsPayer value) {
    return BenefitsPayerCoding.Code(value);
}
TBenefitsPayer BenefitsPayerFromCode(int32_t code) {
    // IsCode guards FromCode, so an out-of-range stored code such as 7 reads as bpAuto, and the
    // empty message is never raised.
    return BenefitsPayerCoding.IsCode(code) ? BenefitsPayerCoding.FromCode(code) : bpAuto;
}

std::string ContractNumberPrefix(TContractKind kind) {
    // Every kind but ckSpecificWork, that is ckMandate, gives "UZ".
    return kind == ckSpecificWork ? "UD" : "UZ";
}

int32_t Pit2Divisor(TPit2Fraction fraction) {
    switch (fraction) {
        case p2Twelfth:
            return 12;
        case p2TwentyFourth:
            return 24;
        case p2ThirtySixth:
            return 36;
        default:
            // Covers p2None and any value outside the enumeration.
            return 0;
    }
}

TBillRelief BillReliefOfTaxRelief(TTaxRelief relief) {
    // TTaxRelief has no youth relief, so brYouth never comes out of this mapping, and trNone gives
    // brNone.
    switch (relief) {
        case trSenior:
            return brSenior;
        case trFamily:
            return brFamily;
        case trReturn:
            return brReturn;
        default:
            return brNone;
    }
}

bool HasSocialInsurance(TContractInsurance insurance) {
    // Health-only bills count as having health insurance but not social insurance.
    return insurance == ciObligatory || insurance == ciVoluntary;
}

bool HasHealthInsurance(TContractInsurance insurance) {
    return insurance != ciNone;
}

TDate AddWholeYears(TDateTime date, int32_t years) {
    // The years are added as 12 × years months, and DateOf drops any time of day the argument
    // carries.
    return DateOf(IncMonth(date, years * 12));
}

bool IsUnder26On(TDate birthDate, TDateTime date) {
    // The birth date 0 is tested first, so an unset date never goes through AddWholeYears.
    return birthDate != 0 && AddWholeYears(birthDate, 26) > DateOf(date);
}

bool IsYouthReliefAgeOn(TDate birthDate, TDateTime date) {
    return birthDate != 0 && AddWholeYears(birthDate, 26) >= DateOf(date);
}

std::string TContractPerson::NameFirstLast() const {
    return CivilContract::NormalizeSpaces(FirstName + " " + LastName);
}

std::string TContractPerson::NameLastFirst() const {
    return CivilContract::NormalizeSpaces(LastName + " " + FirstName);
}

bool TContractPerson::IsFemale() const {
    return CivilContract::IsFemalePesel(Pesel);
}

bool TContractPerson::IsDomestic() const {
    return CountryCode.empty() || SameText(CountryCode, "PL");
}

bool TContractPerson::FundsExemptByAgeOn(TDateTime date) const {
    // IsFemale reads the PESEL, hence the length check. Without a valid PESEL or a birth date, no
    // exemption is given.
    if (BirthDate == 0 || Pesel.size() != 11) return false;
    TDate from = AddWholeYears(BirthDate, IsFemale() ? 55 : 60);
    // A birthday on the 15th moves to the 1st of the following month. One on the 1st stays, so the
    // exemption starts on the birthday itself.
    if (DayOf(from) != 1) from = IncMonth(StartOfTheMonth(from), 1);
    return DateOf(date) >= from;
}

Money TCivilContract::FixedAmount() const {
    return PayKind == cpkAmount ? Amount : Money();
}

void TContractBill::ClearCalculation() {
    // Deductions are emptied along with the amounts, and TaxMode and Relief return to their
    // defaults, ctmAdvance and brNone.
    Insurance = ciNone;
    InsuranceCode.clear();
    PensionBase = SocialBase = HealthBase = Money();
    PensionInsured = PensionPayer = DisabilityInsured = DisabilityPayer = Money();
    Sickness = Accident = LaborFund = Fgsp = Health = Money();
    TaxMode = ctmAdvance;
    ExemptRevenue = Money();
    Relief = brNone;
    DeductedSocial = Costs = CopyrightCosts = TaxBase = Pit2Reduction = Tax = Money();
    PpkBase = PpkEmployee = PpkEmployeeExtra = PpkEmployer = PpkEmployerExtra = PpkIncome = Money();
    Deductions.clear();
    DeductionTotal = Money();
    Net = Money();
}

Money TContractBill::NetBeforeDeductions() const {
    return Net + DeductionTotal;
}
Money TContractBill::PpkEmployeeTotal() const {
    return PpkEmployee + PpkEmployeeExtra;
}
Money TContractBill::PpkEmployerTotal() const {
    return PpkEmployer + PpkEmployerExtra;
}
Money TContractBill::InsuredSocialTotal() const {
    return PensionInsured + DisabilityInsured + Sickness;
}
Money TContractBill::PayerSocialTotal() const {
    return PensionPayer + DisabilityPayer + Accident;
}

Money TContractBill::ContributionsTotal() const {
    // PPK and tax are not part of this total.
    return InsuredSocialTotal() + PayerSocialTotal() + Health + LaborFund + Fgsp;
}

int32_t TContractBill::PaymentMonthKey() const {
    return YearOf(PaymentDate) * 100 + MonthOf(PaymentDate);
}

TContractPayerSettings TContractPayerSettings::Make(int32_t companyId) {
    // Every other field keeps its member default.
    TContractPayerSettings settings;
    settings.CompanyId = companyId;
    return settings;
}

TDate TContractPayerSettings::PaymentDateFor(int32_t year, int32_t month) const {
    // With PayNextMonth the month moves first, so December becomes January of the next year, and
    // the year is read back from first. PayDay 31 in a 30-day month falls back to day 30, and so
    // does a PayDay of 0 or below.
    TDate first = EncodeDate(year, month, 1);
    if (PayNextMonth) first = IncMonth(first, 1);
    const int days = DaysInAMonth(YearOf(first), MonthOf(first));
    const int day = PayDay > 0 && PayDay <= days ? PayDay : days;
    return EncodeDate(YearOf(first), MonthOf(first), day);
}

void AddContractPerson(TContractPersons& list, const TContractPerson& person) {
    // The Add operations append without checking ids, so duplicates are kept.
    list.push_back(person);
}
void AddPersonStatement(TPersonStatements& list, const TPersonStatement& statement) {
    list.push_back(statement);
}
void AddCivilContract(TCivilContracts& list, const TCivilContract& contract) {
    list.push_back(contract);
}
void DeleteCivilContract(TCivilContracts& list, int32_t index) {
    DeleteAt(list, index);
}
int32_t IndexOfCivilContract(const TCivilContracts& list, int32_t id) {
    return IndexOfId(list, id);
}
void AddBillDeduction(TBillDeductions& list, const TBillDeduction& deduction) {
    list.push_back(deduction);
}
int32_t BillDeductionCount(const TBillDeductions& list) {
    return static_cast<int32_t>(list.size());
}

Money BillDeductionTotal(const TBillDeductions& list) {
    // Money() is zero, so an empty list totals 0.
    Money total;
    for (const auto& line : list) total += line.Amount;
    return total;
}

Money BillDeductionTotalOfTitle(const TBillDeductions& list, int32_t titleId) {
    Money total;
    for (const auto& line : list)
        if (line.TitleId == titleId) total += line.Amount;
    return total;
}

void AddContractBill(TContractBills& list, const TContractBill& bill) {
    list.push_back(bill);
}
void DeleteContractBill(TContractBills& list, int32_t index) {
    DeleteAt(list, index);
}
int32_t ContractBillCount(const TContractBills& list) {
    return static_cast<int32_t>(list.size());
}
int32_t IndexOfContractBill(const TContractBills& list, int32_t id) {
    return IndexOfId(list, id);
}

int32_t IndexOfStatementOn(const TPersonStatements& list, TDateTime date) {
    const TDate day = DateOf(date);
    int32_t result = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        const TPersonStatement& s = list[i];
        // Statements starting after the day are skipped. Of the rest, the later ValidFrom wins,
        // then the higher Id. Example: A from day 10 (id 5), B from day 20 (id 3), C from day 20
        // (id 8). Day 25 gives C, day 15 gives A, and day 5 gives -1.
        if (day < DateOf(s.ValidFrom)) continue;
        if (result < 0 || s.ValidFrom > list[result].ValidFrom ||
            (s.ValidFrom == list[result].ValidFrom && s.Id > list[result].Id))
            result = static_cast<int32_t>(i);
    }
    return result;
}

TPersonStatement PersonStatementOn(const TPersonStatements& list, TDateTime date) {
    const int32_t index = IndexOfStatementOn(list, date);
    return index < 0 ? TPersonStatement() : list[index];
}
