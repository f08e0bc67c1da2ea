#pragma once
// TIndicatorService: the entry point to statutory values. It answers which value an indicator has on a day
// (from the store only), lists values by group, keeps the store in step with the program's catalogue (the
// built-in values, optionally corrected and extended by a catalogue file the host supplies), saves and
// deletes manual values with a log line, and computes an entrepreneur's own social contributions. Runs on
// the thread that uses the store.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Money.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicators.h"

// What the host's catalogue-file function returns.
struct TIndicatorCatalogFile {
    std::string Source;  // where the file came from, for the log; may be empty
    TIndicatorValues Values;
    std::vector<std::string> Warnings;  // problems met while reading it
};

using TIndicatorCatalogFunc = std::function<TIndicatorCatalogFile()>;

struct TIndicatorUpdateResult {
    bool Executed = false;  // the update ran (also when it failed)
    int32_t Missing = 0;    // catalogue values the store lacked
    int32_t Added = 0;      // rows inserted
    int32_t Corrected = 0;  // catalogue rows rewritten
    std::string Error;      // empty on success
};

struct TZusContributions {
    TDate Date = 0;
    bool Preferential = false;
    bool WithSickness = false;
    Money Base;
    Money Pension;
    Money Disability;
    Money Sickness;
    Money Accident;
    Money LaborFund;
};

// The base list with the file's values merged in, keyed by normalised code and day: a file value replaces
// the base value of its key in place (the file's last value of a key counts; a later base value of that
// key is dropped), and file values of new keys follow in file order, each key once.
TIndicatorValues MergeCatalogValues(const TIndicatorValues& base, const TIndicatorValues& file);

class TIndicatorService {
public:
    // Raises EArgumentNilException "Usługa wskaźników wymaga repozytorium." without a store. The store is
    // not owned and must outlive the service.
    explicit TIndicatorService(TIndicatorRepository* repository);

    TIndicatorRepository* Repository() const { return FRepository; }
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock clock) { FClock = std::move(clock); }
    // Written into EnteredBy of manual values; empty by default.
    const std::string& CurrentUser() const { return FCurrentUser; }
    void SetCurrentUser(std::string user) { FCurrentUser = std::move(user); }
    // The catalogue-file function; none by default (the server never sets one).
    const TIndicatorCatalogFunc& ServerCatalog() const { return FServerCatalog; }
    void SetServerCatalog(TIndicatorCatalogFunc catalog) { FServerCatalog = std::move(catalog); }

    // The clock's day (the system's local date when no clock is set).
    TDate Today() const;

    // True and the stored value of the code valid on the day. False and the reason: an unknown code
    // (without asking the store) or no value on that day. Database errors propagate.
    bool TryGetValue(std::string_view code, TDate date, TIndicatorValue& value, std::string& error) const;
    // The amount valid on the day; EIndicatorError with the TryGetValue reason when there is none.
    Money GetValue(std::string_view code, TDate date) const;
    // A hold of the store (TIndicatorRepository::THold): until it ends, TryGetValue and GetValue answer
    // from the stored rows read once.
    std::unique_ptr<TIndicatorRepository::THold> HoldValues(bool fresh) const;
    // Every stored value of the group's codes: codes in catalogue order, newest day first.
    TIndicatorValues GetGroupValues(TIndicatorGroup group) const;
    // For each code of the group, in catalogue order, its value valid on the day (when it has one).
    TIndicatorValues GetValidValues(TIndicatorGroup group, TDate date) const;

    // The catalogue file; empty without a function, and empty with one warning when the function fails.
    TIndicatorCatalogFile ServerValues() const;
    // The built-in values merged with the file's.
    TIndicatorValues CatalogValues() const;
    // The catalogue values whose code and day no stored row holds, manual or catalogue.
    TIndicatorValues MissingCatalogValues() const;
    // The file values that differ (amount or trimmed legal act) from the stored catalogue row of their
    // code and day.
    TIndicatorValues CatalogCorrections() const;
    // Writes the missing values and the corrections; never raises: a failure lands in Error and the log.
    TIndicatorUpdateResult UpdateFromCatalog();

    // Stores a manual value entered by CurrentUser (all checks of the store) and logs it; the argument
    // becomes the stored row.
    void SaveManualValue(TIndicatorValue& value);
    // Deletes a manual value and logs it; the store's EIndicatorError passes through.
    void DeleteManualValue(int32_t id);

    // To 0.01, halves away from zero: 1.005 gives 1.01, -1.005 gives -1.01.
    static Money RoundToGrosz(Money value);
    // Pension, disability, sickness (when asked), accident and labour-fund contributions of an
    // entrepreneur on the full or preferential base; EIndicatorError when a value is missing.
    TZusContributions ComputeZusContributions(TDate date, bool preferential, bool withSickness) const;
    // The one-line Polish summary of an update.
    static std::string UpdateResultText(const TIndicatorUpdateResult& result);

private:
    TIndicatorRepository* FRepository;
    TClock FClock;
    std::string FCurrentUser;
    TIndicatorCatalogFunc FServerCatalog;
};
