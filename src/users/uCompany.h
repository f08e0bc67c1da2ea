#pragma once
// The company record kept in the shared database: its kind with stored codes and texts, the
// normalisation every write applies, validation with field-specific Polish messages, the NIP, REGON and
// BDO checks and the NIP as shown to users.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Exception.h"

QUILL_DECLARE_EXCEPTION(ECompanyError, Exception);
// A stored enumeration code outside its list raises EArgumentOutOfRangeException (core/Exception.h).

enum TCompanyKind : uint8_t { ckBusiness, ckRevenueRecords };

int CompanyKindCode(TCompanyKind kind);  // ordinal + 1
// Raises EArgumentOutOfRangeException "Nieznany rodzaj firmy: %d." for a code other than 1 or 2.
TCompanyKind CompanyKindFromCode(int code);
std::string CompanyKindText(TCompanyKind kind);

struct TCompany {
    int32_t Id = 0;  // 0 = not stored yet
    TCompanyKind Kind = ckBusiness;
    std::string ShortName;
    std::string Name;
    std::string Nip;
    std::string Regon;
    std::string Bdo;
    std::string Email;
    std::string FirstName;
    std::string LastName;
    TDate BirthDate = 0;
    std::string Phone;
    std::string AddressLine1;
    std::string AddressLine2;
    std::string CorrAddressLine1;
    std::string CorrAddressLine2;
    std::string Voivodeship;
    std::string County;
    std::string Commune;
    TDate StartDate = 0;
    TDateTime CreatedAt = 0;
    TDateTime ModifiedAt = 0;
    std::string ZusShortName;

    // Texts trimmed, NIP reduced to its digits, REGON/BDO/phone without spaces (and hyphens for
    // REGON/BDO), e-mail in ASCII lower case, dates cut to the day.
    TCompany Normalized() const;
    // The NIP's digits as 123-456-78-90 when there are exactly ten of them, else the digits as they are.
    std::string FormattedNip() const;
};
using TCompanyList = std::vector<TCompany>;

int CompanyListCount(const TCompanyList& list);
void AddCompany(TCompanyList& list, const TCompany& company);

enum TCompanyField : uint8_t {
    cpfNone,
    cpfKind,
    cpfShortName,
    cpfName,
    cpfNip,
    cpfEmail,
    cpfFirstName,
    cpfLastName,
    cpfBirthDate,
    cpfPhone,
    cpfAddressLine1,
    cpfAddressLine2,
    cpfRegon,
    cpfStartDate,
    cpfBdo,
    cpfCorrAddressLine1,
    cpfCorrAddressLine2,
    cpfVoivodeship,
    cpfCounty,
    cpfCommune,
    cpfZusShortName
};

struct TCompanyValidationResult {
    TCompanyField Field = cpfNone;
    std::string Message;

    bool HasError() const { return !Message.empty(); }
    static TCompanyValidationResult Fail(TCompanyField field, std::string message) {
        return {field, std::move(message)};
    }
};

// Normalises a copy and returns its first failure, or success; never raises. `today` is the system date
// unless a caller fixes it.
TCompanyValidationResult ValidateCompany(const TCompany& company);
TCompanyValidationResult ValidateCompany(const TCompany& company, TDate today);

// The company rules of these two differ from the identifier helpers of the same names elsewhere.
namespace Company {
// Ten digits, the first not 0, the second and third not both 0, and the weighted check digit.
bool IsValidNip(std::string_view text);
// The ASCII digits of the text in order.
std::string DigitsOnly(std::string_view text);
}  // namespace Company

bool IsValidRegon(std::string_view text);  // 9 or 14 digits with their check digits
bool IsValidBdo(std::string_view text);    // exactly 9 digits
bool IsValidCompanyEmail(std::string_view text);
