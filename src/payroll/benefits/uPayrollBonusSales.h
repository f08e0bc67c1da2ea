#pragma once
// The sales register of sales-based bonuses: one entry per person and period with the sales amount,
// typed in or imported, and the share of an entry that falls within a bonus period.
#include <cstdint>
#include <string>

#include "core/DateTime.h"
#include "core/Money.h"

// Stored as ordinal + 1.
enum TBonusSalesSource : uint8_t { bssManual, bssImport };

int32_t BonusSalesSourceCode(TBonusSalesSource value);
// Raises EPayrollError "Nieznane źródło wpisu sprzedaży: %d.".
TBonusSalesSource BonusSalesSourceFromCode(int32_t code);

struct TBonusSales {
    int32_t Id = 0;
    int32_t CompanyId = 0;
    int32_t PersonId = 0;
    TDate DateFrom = 0;
    TDate DateTo = 0;  // inclusive
    Money Amount;      // to the grosz
    TBonusSalesSource Source = bssManual;
    std::string Notes;
    std::string CreatedBy;
    TDateTime CreatedAt = 0;
    std::string ModifiedBy;
    TDateTime ModifiedAt = 0;
    int32_t Version = 0;     // 0 after the insert
    std::string PersonName;  // read, never stored

    // A cleared entry of the company and person, typed in.
    static TBonusSales Make(int32_t companyId, int32_t personId);
    // Days cut, the amount to the grosz, notes trimmed.
    TBonusSales Normalized() const;
    // The month text for one whole month, else the two dates.
    std::string PeriodText() const;
    // The part of Amount that falls within from..to, in proportion to the days (whole days, both ends
    // included); the whole amount when the overlap is the whole entry; 0 without an overlap or for an
    // entry that ends before it starts.
    Money AmountIn(TDate from, TDate to) const;
};
