#pragma once
// Jubilee awards: seniority counted in years, months and days (30-day months, 12-month years), the
// company's award thresholds, earlier employment counted into seniority, the awards granted and the
// forecast of coming jubilees, with the arithmetic and validations over them. Pure: nothing here touches
// the database and nothing raises.
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uPayroll.h"

// A length of service; once normalised Months is 0..11 and Days 0..29.
struct TSeniority {
    int32_t Years = 0;
    int32_t Months = 0;
    int32_t Days = 0;

    static TSeniority Make(int32_t years, int32_t months, int32_t days);
    // Days carried into months by 30, then months into years by 12; negative values stay as they are.
    TSeniority Normalized() const;
    // Component-wise sum, normalised.
    TSeniority Add(const TSeniority& other) const;
    // The day on which `years` of service are complete when this seniority is held before `date` and
    // service continues from `date`; the day before `date` when they are already complete.
    TDate DateReaching(TDate date, int32_t years) const;
    bool operator==(const TSeniority&) const = default;
};

// One step of a company's award table: after Years of service, Percent of the monthly base.
struct TJubileeThreshold {
    int32_t Years = 0;  // 1..70
    Money Percent;      // 75.00 means 75 %
};

// Employment at an earlier employer, counted into seniority.
struct TSeniorityPeriod {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TDate DateFrom = 0;
    TDate DateTo = 0;
    std::string Employer;  // at most 200 characters
    std::string Notes;     // at most 500 characters
};

// An award granted to a person and the list it is paid on. The fields after Version are filled when read.
struct TJubileeAward {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    int32_t Years = 0;    // the threshold reached
    TDate RightDate = 0;  // the day the right arose
    Money Percent;
    Money BaseSalary;
    Money Amount;
    int32_t PayYear = 0;
    int32_t PayMonth = 0;
    int32_t PayrollId = 0;  // 0: only the pay month is given
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;
    std::string PersonName;
    std::string PayrollNumber;
    Money PaidAmount;
    bool Approved = false;

    // The right date cut to the day, notes trimmed, amount and base to the grosz.
    TJubileeAward Normalized() const;
    // "Nagroda jubileuszowa za 25 lat pracy": the name of its pay component.
    std::string Text() const;
};

// A coming or overdue jubilee; computed, never stored.
struct TJubileeForecast {
    int32_t PersonId = 0;
    std::string PersonName;
    TSeniority Seniority;  // on the day of the forecast
    int32_t Years = 0;
    TDate RightDate = 0;
    Money Percent;
    Money BaseSalary;  // on the later of the right date and the forecast day
    Money Amount;
    Money EmployerCost;
    bool Overdue = false;  // the right date lies before the forecast day
};

struct TJubileeThresholdArrayHelper {
    // A copy ordered by Years ascending.
    static std::vector<TJubileeThreshold> Sorted(const std::vector<TJubileeThreshold>& thresholds);
};

// The seniority of one continuous period, both days included; 0/0/0 without a first day or when the last
// day lies before it.
TSeniority SeniorityBetween(TDate first, TDate last);
// The seniority of the periods (starts and ends paired by index; a missing or empty end runs to `day`)
// counted up to `day`: overlapping and adjacent periods merge, separate runs add with the carry.
TSeniority SeniorityOfPeriods(const std::vector<TDate>& starts, const std::vector<TDate>& ends, TDate day);
// base × percent / 100 to the grosz.
Money JubileeAwardAmount(Money base, Money percent);

// The first failure wins; never raise.
TPayrollValidationResult ValidateJubileeThresholds(const std::vector<TJubileeThreshold>& thresholds);
TPayrollValidationResult ValidateSeniorityPeriod(const TSeniorityPeriod& period);
TPayrollValidationResult ValidateJubileeAward(const TJubileeAward& award);

int32_t JubileeThresholdCount(const std::vector<TJubileeThreshold>& list);
void AddJubileeThreshold(std::vector<TJubileeThreshold>& list, const TJubileeThreshold& item);
void AddSeniorityPeriod(std::vector<TSeniorityPeriod>& list, const TSeniorityPeriod& item);
int32_t JubileeAwardCount(const std::vector<TJubileeAward>& list);
void AddJubileeAward(std::vector<TJubileeAward>& list, const TJubileeAward& item);
int32_t IndexOfJubileeAward(const std::vector<TJubileeAward>& list, int32_t id);  // -1 when none
// The first award of the person for that threshold; -1 when none.
int32_t IndexOfJubileeAwardFor(const std::vector<TJubileeAward>& list, int32_t personId, int32_t years);
