#pragma once
// Bonuses a company grants on top of contract pay: the catalogue of bonus types (method, sales thresholds,
// cap, absence rule) and the bonuses granted to a person for a period, with their stored codes, the
// normalisation every save applies first and the two validations. Pure: only the decoders of stored codes
// raise.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uPayroll.h"
#include "payroll/model/uPayrollAbsence.h"

// Every enumeration below is stored as ordinal + 1.
enum TBonusKind : uint8_t { bkRegulation, bkDiscretionary };
enum TBonusMethod : uint8_t { bmAmount, bmPercent, bmSales };
// What a sales threshold's Value is.
enum TBonusSalesValue : uint8_t { bsvPercent, bsvAmount };
// Whole: the reached threshold's percent over all sales; tiered: each tier's percent over its own tier.
enum TBonusSalesMode : uint8_t { bsmWhole, bsmTiered };
enum TBonusAbsenceMode : uint8_t { bamProportional, bamForfeit };

int32_t BonusKindCode(TBonusKind value);
// Raises EPayrollError "Nieznany rodzaj premii: %d.".
TBonusKind BonusKindFromCode(int32_t code);
int32_t BonusMethodCode(TBonusMethod value);
// Raises EPayrollError "Nieznany sposób ustalenia premii: %d.".
TBonusMethod BonusMethodFromCode(int32_t code);
int32_t BonusSalesValueCode(TBonusSalesValue value);
// Raises EPayrollError "Nieznana wartość progów premii: %d.".
TBonusSalesValue BonusSalesValueFromCode(int32_t code);
int32_t BonusSalesModeCode(TBonusSalesMode value);
// Raises EPayrollError "Nieznany tryb progów premii: %d.".
TBonusSalesMode BonusSalesModeFromCode(int32_t code);
int32_t BonusAbsenceModeCode(TBonusAbsenceMode value);
// Raises EPayrollError "Nieznany sposób obniżenia premii: %d.".
TBonusAbsenceMode BonusAbsenceModeFromCode(int32_t code);

// The absence kinds that reduce a bonus: bit AbsenceKindCode - 1 of the kind.
class TBonusAbsenceKinds {
public:
    TBonusAbsenceKinds() = default;
    TBonusAbsenceKinds(std::initializer_list<TAbsenceKind> kinds);

    bool Contains(TAbsenceKind kind) const;
    void Include(TAbsenceKind kind);
    bool Empty() const { return FBits == 0; }
    bool operator==(const TBonusAbsenceKinds&) const = default;

private:
    uint32_t FBits = 0;
    friend int32_t BonusAbsenceKindsCode(TBonusAbsenceKinds kinds);
};

// The stored 32-bit mask.
int32_t BonusAbsenceKindsCode(TBonusAbsenceKinds kinds);
// Bits that name no absence kind are ignored.
TBonusAbsenceKinds BonusAbsenceKindsFromCode(int32_t code);
// Every kind paid by social insurance (IsBenefitAbsence).
TBonusAbsenceKinds BenefitAbsenceKinds();

struct TBonusThreshold {
    Money SalesFrom;  // inclusive
    Money Value;      // percent of sales or a fixed amount, by the type's SalesValue
};

struct TBonusThresholdArrayHelper {
    // A copy ordered by SalesFrom ascending; every reader of thresholds works on it, whatever the
    // caller's order.
    static std::vector<TBonusThreshold> Sorted(const std::vector<TBonusThreshold>& thresholds);
};

// A bonus type of a company.
struct TBonusType {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    std::string Name;
    TBonusKind Kind = bkRegulation;  // stored and shown only
    TBonusPeriod Period = bnpNone;
    TBonusMethod Method = bmAmount;
    Money Value;  // default amount (bmAmount) or percent of the monthly salary (bmPercent)
    TBonusSalesValue SalesValue = bsvPercent;
    TBonusSalesMode SalesMode = bsmWhole;
    std::vector<TBonusThreshold> Thresholds;
    Money MaxAmount;  // sales bonuses: 0 means no limit
    TBonusAbsenceKinds AbsenceKinds;
    TBonusAbsenceMode AbsenceMode = bamProportional;
    int32_t ForfeitDays = 0;  // bamForfeit: days of absence from which the bonus is lost
    bool Zus = false;
    bool Pit = false;
    bool Active = false;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;

    // Some reducing kind is an incapacity for work.
    bool ReducedForIncapacity() const;
    // The bonus counts towards the base of sickness pay: subject to ZUS, for a period, and from sales or
    // reduced for incapacity.
    bool InSicknessBase() const;
};

// A bonus granted to one person. The fields after Version are filled when read and never written.
struct TBonusGrant {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t TypeId = 0;
    int32_t PersonId = 0;
    TDate ForFrom = 0;
    TDate ForTo = 0;
    int32_t PayYear = 0;
    int32_t PayMonth = 0;
    int32_t PayrollId = 0;  // 0: any list of the pay month
    Money Amount;           // amount or percent; 0 takes the type's Value; unused for sales bonuses
    Money Sales;            // sales bonuses: 0 takes the person's sales register over the period
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string TypeName;
    std::string PersonName;
    std::string PayrollNumber;
    Money PaidAmount;
    bool Approved = false;

    // Days cut, notes trimmed, amounts to the grosz.
    TBonusGrant Normalized() const;
};

void AddBonusThreshold(std::vector<TBonusThreshold>& list, const TBonusThreshold& item);
void AddBonusType(std::vector<TBonusType>& list, const TBonusType& item);
void AddBonusGrant(std::vector<TBonusGrant>& list, const TBonusGrant& item);
int32_t IndexOfBonusType(const std::vector<TBonusType>& list, int32_t id);    // -1 when none
int32_t IndexOfBonusGrant(const std::vector<TBonusGrant>& list, int32_t id);  // -1 when none

// Texts trimmed, amounts to the grosz, ForfeitDays at least 1, thresholds sorted and then rounded (so two
// limits that differ only beyond the grosz end up equal and adjacent).
TBonusType NormalizeBonusType(const TBonusType& type);

// Each checks the normalised copy; the first failure wins; never raises.
TPayrollValidationResult ValidateBonusType(const TBonusType& type);
TPayrollValidationResult ValidateBonusGrant(const TBonusGrant& grant);
