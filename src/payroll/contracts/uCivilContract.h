#pragma once
// The person register and civil-law contracts in memory: the person, the person's dated statement, the
// contract, its bill with deduction lines and a company's payer settings; their enumerations with the
// stored codes, the values derived from them, the age rules and the array operations of the stores.
// Pure: nothing here touches the database, the clock or shared state.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Money.h"

// Every error of the civil-contract units; the message is a complete Polish sentence for the user.
QUILL_DECLARE_EXCEPTION(ECivilContractError, Exception);
// A stored row that someone else changed in the meantime (optimistic version check).
QUILL_DECLARE_EXCEPTION(ECivilContractConflictError, ECivilContractError);

// Stored as ordinal + 1.
enum TContractKind : uint8_t { ckMandate, ckSpecificWork };
// Stored as ordinal + 1.
enum TContractPayKind : uint8_t { cpkAmount, cpkHourly };
// Stored as ordinal + 1.
enum TContractStatus : uint8_t { cstActive, cstFinished, cstCancelled };
// The contractor's own business; stored as the bare ordinal.
enum TPersonBusiness : uint8_t { pbNone, pbStandard, pbStartRelief };
// Stored as the bare ordinal; also the pension-right digit of the insurance title code.
enum TPensionRight : uint8_t { prNone, prRetirement, prDisability };
// Stored as the bare ordinal; also the disability digit of the insurance title code.
enum TDisabilityDegree : uint8_t { ddNone, ddLight, ddModerate, ddSevere };
// The PIT relief claimed in the statement; stored as the bare ordinal.
enum TTaxRelief : uint8_t { trNone, trSenior, trFamily, trReturn };
// Which part of the annual tax-reducing amount the PIT-2 statement asks for; stored as the bare ordinal.
enum TPit2Fraction : uint8_t { p2None, p2Twelfth, p2TwentyFourth, p2ThirtySixth };
// Stored as ordinal + 1.
enum TContractBillStatus : uint8_t { cbsDraft, cbsApproved };
// Insurance scope of a bill: none, health only, obligatory social and health, voluntary social and
// obligatory health; stored as the bare ordinal.
enum TContractInsurance : uint8_t { ciNone, ciHealthOnly, ciObligatory, ciVoluntary };
// Stored as ordinal + 1.
enum TContractTaxMode : uint8_t { ctmAdvance, ctmLumpSum, ctmExempt };
// The relief a bill applied; stored as the bare ordinal.
enum TBillRelief : uint8_t { brNone, brYouth, brReturn, brFamily, brSenior };
// Who pays sickness benefits; stored as the bare ordinal, an unknown code reading as bpAuto.
enum TBenefitsPayer : uint8_t { bpAuto, bpPayer, bpZus };

// Each FromCode raises ECivilContractError "Nieznany ...: <code>." for a code outside its list.
int32_t ContractKindCode(TContractKind value);
TContractKind ContractKindFromCode(int32_t code);
int32_t ContractPayKindCode(TContractPayKind value);
TContractPayKind ContractPayKindFromCode(int32_t code);
int32_t ContractStatusCode(TContractStatus value);
TContractStatus ContractStatusFromCode(int32_t code);
int32_t PersonBusinessCode(TPersonBusiness value);
TPersonBusiness PersonBusinessFromCode(int32_t code);
int32_t PensionRightCode(TPensionRight value);
TPensionRight PensionRightFromCode(int32_t code);
int32_t DisabilityDegreeCode(TDisabilityDegree value);
TDisabilityDegree DisabilityDegreeFromCode(int32_t code);
int32_t TaxReliefCode(TTaxRelief value);
TTaxRelief TaxReliefFromCode(int32_t code);
int32_t Pit2FractionCode(TPit2Fraction value);
TPit2Fraction Pit2FractionFromCode(int32_t code);
int32_t ContractBillStatusCode(TContractBillStatus value);
TContractBillStatus ContractBillStatusFromCode(int32_t code);
int32_t ContractInsuranceCode(TContractInsurance value);
TContractInsurance ContractInsuranceFromCode(int32_t code);
int32_t ContractTaxModeCode(TContractTaxMode value);
TContractTaxMode ContractTaxModeFromCode(int32_t code);
int32_t BillReliefCode(TBillRelief value);
TBillRelief BillReliefFromCode(int32_t code);
int32_t BenefitsPayerCode(TBenefitsPayer value);
TBenefitsPayer BenefitsPayerFromCode(int32_t code);  // never raises: outside 0..2 gives bpAuto

// "UD" for a contract for specific work, "UZ" for a mandate: the first piece of contract numbers.
std::string ContractNumberPrefix(TContractKind kind);
// 12, 24 or 36; 0 for p2None, read as "no PIT-2 reduction".
int32_t Pit2Divisor(TPit2Fraction fraction);
TBillRelief BillReliefOfTaxRelief(TTaxRelief relief);
bool HasSocialInsurance(TContractInsurance insurance);  // ciObligatory, ciVoluntary
bool HasHealthInsurance(TContractInsurance insurance);  // all but ciNone

// The same day `years` whole years later, cut to the whole day; 29 February becomes 28 February in a
// common year.
TDate AddWholeYears(TDateTime date, int32_t years);
// Before the 26th birthday: false on the birthday itself, and for no birth date.
bool IsUnder26On(TDate birthDate, TDateTime date);
// Up to and including the 26th birthday (the relief for the young); false for no birth date.
bool IsYouthReliefAgeOn(TDate birthDate, TDateTime date);

// A registered address ("adres zameldowania") when it differs from the residence address.
struct TPersonAddress {
    std::string PostalCode;
    std::string City;
    std::string Commune;
    std::string Street;
    std::string HouseNumber;
    std::string FlatNumber;

    // PostalCode trimmed, the other parts with their spaces normalised.
    TPersonAddress Normalized() const;
    // No postal code, city, street or house number (commune and flat number are not looked at).
    bool IsEmpty() const;
};

// A person of the register: employees and contractors alike.
struct TContractPerson {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    std::string FirstName;
    std::string SecondName;
    std::string LastName;
    std::string FamilyName;  // surname at birth
    std::string Citizenship;
    std::string Pesel;
    std::string Nip;
    TDate BirthDate = 0;
    std::string CountryCode;  // of the residence address; "PL" once normalised
    std::string Voivodeship;
    std::string County;
    std::string Commune;
    std::string Street;
    std::string HouseNumber;
    std::string FlatNumber;
    std::string City;
    std::string PostalCode;
    std::string Post;
    TPersonAddress Registered;
    std::string TaxOfficeCode;  // four digits
    std::string NfzBranch;      // "01R".."16R"
    std::string BankAccount;    // without spaces
    std::string Email;
    std::string Phone;
    std::string Notes;
    bool Active = false;  // inactive persons are hidden from ordinary lists
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;  // 0 for a new row, +1 on every update

    // "First Last", spaces normalised.
    std::string NameFirstLast() const;
    // "Last First", spaces normalised: the display name of a person in every list and message.
    std::string NameLastFirst() const;
    // From the PESEL's 10th digit alone.
    bool IsFemale() const;
    // No country code, or "PL" in either case.
    bool IsDomestic() const;
    // Labour Fund and FGŚP exemption by age: from the first day of the month after the 55th (women) or
    // 60th (men) birthday, or from that birthday when it is a month's first day. Needs a birth date
    // and an 11-character PESEL.
    bool FundsExemptByAgeOn(TDateTime date) const;
    // A cleaned copy: names and address parts with their spaces normalised, PESEL and NIP as digits,
    // country code upper case ("PL" when empty), the bank account without spaces, the birth date taken
    // from the PESEL when none is given.
    TContractPerson Normalized() const;
};

// The person's statement for civil-law contracts, valid from a day until the next statement. It has no
// version: edited in place.
struct TPersonStatement {
    int32_t Id = 0;
    int32_t PersonId = 0;
    TDate ValidFrom = 0;
    bool Student = false;              // pupil or student (matters under 26)
    bool EmployedMinWage = false;      // employed elsewhere for at least the minimum wage
    bool OtherMandateMinWage = false;  // another mandate paying at least the minimum wage
    TPersonBusiness Business = pbNone;
    TPensionRight PensionRight = prNone;
    TDisabilityDegree Disability = ddNone;
    bool VoluntarySickness = false;
    bool VoluntarySocial = false;  // voluntary social insurance where it is not obligatory
    TPit2Fraction Pit2 = p2None;
    bool YouthReliefWaived = false;
    TTaxRelief Relief = trNone;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
};

// A civil-law contract: a mandate or a contract for specific work.
struct TCivilContract {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TContractKind Kind = ckMandate;
    std::string Number;  // unique in the company
    TDate ConclusionDate = 0;
    TDate StartDate = 0;
    TDate EndDate = 0;  // 0 = open
    std::string Subject;
    TContractPayKind PayKind = cpkAmount;
    Money Amount;                  // agreed pay of a cpkAmount contract
    Money HourlyRate;              // of a cpkHourly contract
    int32_t CopyrightPercent = 0;  // share of the pay for transferred copyright, 0..100
    bool AtPayerPremises = false;
    std::string OccupationCode;  // six digits, mandates only
    bool EnforcementProtected = false;
    TContractStatus Status = cstActive;
    TDate ZusRegisteredOn = 0;
    TDate ZusDeregisteredOn = 0;
    TDate RudSentOn = 0;  // specific work reported to ZUS
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;  // read with the contract; not stored

    // Amount of a fixed-amount contract; 0 for an hourly one whatever Amount holds.
    Money FixedAmount() const;
    // A cleaned copy: texts trimmed, dates cut to whole days, the other pay kind's field 0, and for
    // specific work no premises flag and no occupation code.
    TCivilContract Normalized() const;
};

// One enforcement deduction line of a bill.
struct TBillDeduction {
    int32_t TitleId = 0;   // the payroll module's deduction title
    int32_t KindCode = 0;  // stored code of the title's kind
    Money Amount;
    std::string Description;  // at most 300 characters when stored
};

using TBillDeductions = std::vector<TBillDeduction>;

// A bill settling a civil-law contract for one payment. The fields from Insurance to Net are computed by
// the bill calculation; the others are entered.
struct TContractBill {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t ContractId = 0;
    int32_t PersonId = 0;  // copied from the contract
    std::string Number;    // unique in the company
    TDate IssueDate = 0;
    TDate PaymentDate = 0;  // decides the month of the ZUS contributions and of the tax advance
    TDate PeriodFrom = 0;
    TDate PeriodTo = 0;
    Money Hours;
    Money Gross;
    TContractInsurance Insurance = ciNone;
    std::string InsuranceCode;  // six characters, ZUS insurance title
    Money PensionBase;          // pension and disability contributions
    Money SocialBase;           // sickness, accident, FP and FGŚP
    Money HealthBase;
    Money PensionInsured;
    Money PensionPayer;
    Money DisabilityInsured;
    Money DisabilityPayer;
    Money Sickness;
    Money Accident;
    Money LaborFund;
    Money Fgsp;
    Money Health;
    TContractTaxMode TaxMode = ctmAdvance;
    Money ExemptRevenue;
    TBillRelief Relief = brNone;
    Money DeductedSocial;  // social contributions deducted from the revenue
    Money Costs;
    Money CopyrightCosts;  // the copyright part of Costs
    Money TaxBase;         // whole złoty
    Money Pit2Reduction;
    Money Tax;  // whole złoty
    Money PpkBase;
    Money PpkEmployee;
    Money PpkEmployeeExtra;
    Money PpkEmployer;
    Money PpkEmployerExtra;
    Money PpkIncome;  // payer's PPK taxed as the contractor's revenue on this bill
    TBillDeductions Deductions;
    Money DeductionTotal;
    Money Net;
    TContractBillStatus Status = cbsDraft;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string ContractNumber;              // read with the bill; not stored
    TContractKind ContractKind = ckMandate;  // read with the bill; not stored
    std::string PersonName;                  // read with the bill; not stored

    // Resets the computed fields (Insurance to Net); the entered ones stay.
    void ClearCalculation();
    Money NetBeforeDeductions() const;  // Net + DeductionTotal
    Money PpkEmployeeTotal() const;
    Money PpkEmployerTotal() const;
    Money InsuredSocialTotal() const;  // pension, disability and sickness of the contractor
    Money PayerSocialTotal() const;    // pension, disability and accident of the payer
    // Both sides' social contributions, health, Labour Fund and FGŚP.
    Money ContributionsTotal() const;
    // Year × 100 + month of PaymentDate (March 2025: 202503).
    int32_t PaymentMonthKey() const;
};

// A company's payer settings (one per company).
struct TContractPayerSettings {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    std::string TaxOfficeCode;  // four digits
    std::string OwnerPesel;
    int32_t OwnerIdDocumentType = 0;  // 0 none, 1 national identity card, 2 passport or another
    std::string OwnerIdDocumentNumber;
    int32_t PayDay = 0;  // 1..31; 0 = the last day of the month
    bool PayNextMonth = false;
    std::string ZusAccount;  // NRS, 26 digits
    TBenefitsPayer BenefitsPayer = bpAuto;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;

    // Everything zero or empty but CompanyId: what a company without stored settings has.
    static TContractPayerSettings Make(int32_t companyId);
    // The proposed wage payment day for a month: PayDay of that month (of the next one with
    // PayNextMonth), the month's last day when PayDay is 0 or past its end.
    TDate PaymentDateFor(int32_t year, int32_t month) const;
};

using TContractPersons = std::vector<TContractPerson>;
using TPersonStatements = std::vector<TPersonStatement>;
using TCivilContracts = std::vector<TCivilContract>;
using TContractBills = std::vector<TContractBill>;

// The delete operations raise ERangeError "Indeks %d poza zakresem tablicy (0..%d)." for an index
// outside the array and leave it unchanged; the IndexOf operations give -1 when nothing matches.
void AddContractPerson(TContractPersons& list, const TContractPerson& person);
void AddPersonStatement(TPersonStatements& list, const TPersonStatement& statement);
void AddCivilContract(TCivilContracts& list, const TCivilContract& contract);
void DeleteCivilContract(TCivilContracts& list, int32_t index);
int32_t IndexOfCivilContract(const TCivilContracts& list, int32_t id);
void AddBillDeduction(TBillDeductions& list, const TBillDeduction& deduction);
int32_t BillDeductionCount(const TBillDeductions& list);
Money BillDeductionTotal(const TBillDeductions& list);
Money BillDeductionTotalOfTitle(const TBillDeductions& list, int32_t titleId);
void AddContractBill(TContractBills& list, const TContractBill& bill);
void DeleteContractBill(TContractBills& list, int32_t index);
int32_t ContractBillCount(const TContractBills& list);
int32_t IndexOfContractBill(const TContractBills& list, int32_t id);
// The statement in force on the day: the latest ValidFrom not after it, a tie going to the higher id,
// whatever the order of the list; -1 when none.
int32_t IndexOfStatementOn(const TPersonStatements& list, TDateTime date);
// A copy of that statement, or an empty one (PersonId 0, pbNone, p2None, ...) when none is in force.
TPersonStatement PersonStatementOn(const TPersonStatements& list, TDateTime date);

// The input a failed validation points at (in memory only).
enum TContractField : uint8_t {
    cfNone,
    cfFirstName,
    cfLastName,
    cfPesel,
    cfBirthDate,
    cfCity,
    cfPostalCode,
    cfHouseNumber,
    cfTaxOffice,
    cfNfz,
    cfNip,
    cfNumber,
    cfConclusionDate,
    cfStartDate,
    cfEndDate,
    cfSubject,
    cfAmount,
    cfHourlyRate,
    cfCopyright,
    cfGross,
    cfPaymentDate,
    cfHours,
    cfPeriod,
    cfValidFrom,
    cfStatement,
    cfPayDay,
    cfZusAccount,
    cfRegisteredAddress,
    cfOccupation,
    cfIdDocument
};

// Valid, or the first failing field with its Polish message; a store raises ECivilContractError with
// Message when Valid is false.
struct TContractValidationResult {
    bool Valid = true;
    TContractField Field = cfNone;
    std::string Message;

    static TContractValidationResult Ok();
    static TContractValidationResult Fail(TContractField field, std::string message);
};

// The validations never raise; the first failing check decides.
// On the normalised person.
TContractValidationResult ValidateContractPerson(const TContractPerson& person);
TContractValidationResult ValidatePersonStatement(const TPersonStatement& statement);
// On the normalised contract.
TContractValidationResult ValidateCivilContract(const TCivilContract& contract);
// The bill as it is, against its stored contract.
TContractValidationResult ValidateContractBill(const TContractBill& bill, const TCivilContract& contract);
// The settings as they are (the store normalises the document number first).
TContractValidationResult ValidatePayerSettings(const TContractPayerSettings& settings);
