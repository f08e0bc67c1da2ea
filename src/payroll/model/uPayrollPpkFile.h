#pragma once
// The participant records of the monthly PPK files (contributions, registrations, declarations) and the
// routines their builders share: the participant's identity as the financial institution requires it,
// the employer's identification, the citizenship code, the mobile number and the declarations of a month.
// Pure computation over records; no file is written here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"
#include "core/Money.h"
#include "payroll/contracts/uCivilContract.h"
#include "payroll/model/uEmploymentContract.h"

// Every blocking problem of one file build, one per line (CR LF between them), in the order found.
QUILL_DECLARE_EXCEPTION(EPpkFileError, Exception);

// Raises EPpkFileError with the problems joined by CR LF; does nothing for an empty list.
void RaisePpkFileErrors(const std::vector<std::string>& errors);

// A participant as every file names him.
struct TPpkIdentity {
    int32_t PersonId = 0;
    std::string FirstName;  // trimmed, at most 50 characters (as are the other two)
    std::string SecondName;
    std::string LastName;
    std::string Pesel;  // digits only
    TDate BirthDate = 0;
    bool Female = false;
    std::string Country;  // two-letter citizenship code; empty when not recognised

    static TPpkIdentity FromPerson(const TContractPerson& person);
    // "First Last", trimmed.
    std::string FullName() const;
    // Appends a missing PESEL to the errors and an unrecognised citizenship (quoted as the person's
    // register has it) to the warnings.
    void Problems(std::string_view citizenship, std::vector<std::string>& errors,
                  std::vector<std::string>& warnings) const;
};

// One participant of the contributions file: his month's contributions summed over his payments.
struct TPpkFileParticipant {
    TPpkIdentity Identity;
    Money EmployeeBasic;
    Money EmployeeExtra;
    Money EmployerBasic;
    Money EmployerExtra;
    bool Reduced = false;  // at least one payment with a reduced basic employee rate
};

// Declaration kinds as the files spell them.
inline constexpr std::string_view PpkResignation = "UCZ_REZYGNACJA";
inline constexpr std::string_view PpkResumption = "UCZ_WZNOWIENIE";
inline constexpr std::string_view PpkReenrolment = "UCZ_WZNOWIENIE_4";
inline constexpr std::string_view PpkBasicRateChange = "UCZ_ZMIANA_SKŁADKI_POD";
inline constexpr std::string_view PpkExtraRateChange = "UCZ_ZMIANA_SKŁADKI_DOD";

struct TPpkDeclaration {
    TDate Date = 0;  // whole day
    std::string Kind;
    Money Percent;  // 0 for a kind without a rate

    // True for the two rate changes.
    bool HasPercent() const;
    bool operator==(const TPpkDeclaration&) const = default;
};

struct TPpkDeclarant {
    TPpkIdentity Identity;
    std::vector<TPpkDeclaration> Declarations;
};

// One participant to register with the institution.
struct TPpkRegistrant {
    TPpkIdentity Identity;
    TDate ObligationDate = 0;  // the day he is registered on
    TDate EmploymentDate = 0;  // start of the continuous employment on that day; 0 for a contractor
    std::string Email;
    std::string Phone;  // nine digits or empty
    // Address of residence.
    std::string Country;
    std::string PostalCode;  // "99-999" in Poland
    std::string Post;
    std::string City;
    std::string Street;
    std::string HouseNumber;
    std::string FlatNumber;
    Money EmployerExtra;  // the employer's extra rate that applies to him
    std::vector<TPpkDeclaration> Declarations;
};

// The text with every character that is not 0-9 removed.
std::string PpkDigits(std::string_view text);
// Trimmed, at most the first 50 characters.
std::string PpkNamePart(std::string_view text);
// "yyyy-mm-dd", or empty for no date.
std::string PpkDateText(TDateTime date);
// "2024-05".
std::string PpkPeriodText(int32_t year, int32_t month);
// The company without both NIP and REGON cannot be identified in any file: a new list with that error,
// otherwise an empty one. Every build starts its errors with this list.
std::vector<std::string> EmployerIdentityErrors(std::string_view nipDigits, std::string_view regonDigits);
// Two-letter code of a citizenship typed as a code or as a Polish adjective; "PL" for an empty text and
// empty when nothing is recognised.
std::string CitizenshipCountryCode(std::string_view citizenship);
// The nine digits of a Polish number (a +48 or 0048 prefix dropped), or empty for any other count.
std::string PolishMobileNumber(std::string_view phone);
// The person with that id; false and an empty record when he is not among the persons.
bool FindPpkPerson(const std::vector<TContractPerson>& persons, int32_t personId, TContractPerson& person);

// Adds a declaration dated in the year and month (others are ignored). A list keeps at most one
// declaration of each kind, the latest; `changed` is set when a second one of the kind differs.
void AddPpkDeclaration(std::vector<TPpkDeclaration>& declarations, int32_t year, int32_t month,
                       TDateTime date, std::string_view kind, Money percent, bool& changed);

// "Last First" without regard to case in the Polish collation, then person id.
bool PpkIdentityBefore(const TPpkIdentity& a, const TPpkIdentity& b);
std::vector<TPpkDeclarant> SortDeclarants(const std::vector<TPpkDeclarant>& declarants);
std::vector<TPpkRegistrant> SortRegistrants(const std::vector<TPpkRegistrant>& registrants);

// True when one of the person's contracts covers the day, or when he has none at all (a contractor).
bool EmployedOnOrNoContract(const std::vector<TEmploymentContract>& contracts, int32_t personId,
                            TDateTime date);
