/*
 * Checks the two rate providers that read indicator values through the indicator service. The
 * payroll provider builds the contribution, tax and cost rates of a day and the social fund base
 * wage of a year; the contract provider builds the rates for contract bills. The fixture gives
 * each test a fresh test database with its schema, a repository over its connection and a service
 * over that repository. Fill loads the built-in catalogue values, while AddManual and RemoveCode
 * change single codes. The providers reach the service through a function returning the fixture's
 * Current at each call, so tests can swap or clear it after construction.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uLogger.h"
#include "payroll/model/IndicatorTestSupport.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/model/uPayroll.h"
#include "platform/db/DbError.h"

namespace {

Money M(const char* text) {
    return Money::Parse(text);
}

// Lists each bracket as (lower, upper, rate) in plain number form. The top bracket of a scale
// shows an upper limit of 0.
std::string Describe(const TTaxScale& scale) {
    std::string text;
    for (const auto& b : scale.Brackets)
        text += Format("(%s, %s, %s)", b.LowerLimit.ToPlainString(), b.UpperLimit.ToPlainString(),
                       b.Rate.ToPlainString());
    return text;
}

// A store with the migration's rows (Fill adds the built-in values); the providers ask for Current.
class IndicatorRatesTest : public ::testing::Test {
protected:
    // Points logging at the test database folder with database logging off, registers the
    // indicator module and creates the schema before each test. TearDown restores the log
    // settings.
    void SetUp() override {
        SetLogFolder(Db.Folder);
        SetLogToDatabase(false);
        RegisterIndicatorModuleOnce();
        Store.CreateSchema();
    }
    void TearDown() override { ResetLogSettings(); }

    // Fails the test if the catalogue update reports an error. An ASSERT inside a void helper only
    // returns from the helper, so the calling test keeps running.
    void Fill() { ASSERT_EQ(Service.UpdateFromCatalog().Error, ""); }
    void RemoveCode(const std::string& code) {
        // Deletes every stored value of the code, whatever its source, so the code has no value on
        // any day.
        Db.Connection.ExecSQL("DELETE FROM wskaznik_wartosc WHERE kod = '" + code + "'");
    }
    // Stores one value through the service as a manual entry valid from the given day.
    void AddManual(const char* code, TDate from, const char* amount) {
        TIndicatorValue value = Value(code, from, amount);
        Service.SaveManualValue(value);
    }

    // Members are built in declaration order: the repository needs the connection and the service
    // needs the repository, so these three must stay in this order.
    TIndicatorTestDb Db;
    TIndicatorRepository Store{&Db.Connection};
    TIndicatorService Service{&Store};
    // Read by the providers' function at every call. Setting it to nullptr leaves the providers
    // with no service.
    TIndicatorService* Current = &Service;
};

class IndicatorPayrollRatesTest : public IndicatorRatesTest {
protected:
    // Declared in the derived class, so it is built after every base member its lambda refers to.
    std::shared_ptr<TIndicatorPayrollRates> Rates =
        std::make_shared<TIndicatorPayrollRates>([this] { return Current; });
};

class IndicatorContractRatesTest : public IndicatorRatesTest {
protected:
    // Every contract test starts from a filled store.
    void SetUp() override {
        IndicatorRatesTest::SetUp();
        Fill();
    }

    // Held through the contract provider interface, so the tests use only what callers of that
    // interface see.
    IContractRatesProviderPtr Rates = std::make_shared<TIndicatorContractRates>([this] { return Current; });
};

TEST_F(IndicatorPayrollRatesTest, FilledStoreGivesEveryRateOfTheDay) {
    Fill();
    // The time of day is dropped from the rates' date. The tax scale is built from rate and
    // threshold, and the monthly reducing amount is 3600 / 12 = 300.
    const TPayrollRates rates = Rates->RatesOn(D(2025, 3, 15) + 0.75);
    EXPECT_EQ(rates.Date, D(2025, 3, 15));
    EXPECT_EQ(rates.PensionPayer, M("9.76"));
    EXPECT_EQ(rates.PensionInsured, M("9.76"));
    EXPECT_EQ(rates.DisabilityPayer, M("6.5"));
    EXPECT_EQ(rates.DisabilityInsured, M("1.5"));
    EXPECT_EQ(rates.Sickness, M("2.45"));
    EXPECT_EQ(rates.Health, M("9"));
    EXPECT_EQ(rates.MinimumWage, M("4666.00"));
    EXPECT_EQ(rates.AnnualPensionLimit, M("260190.00"));
    EXPECT_EQ(rates.TaxRate, M("12"));
    EXPECT_EQ(rates.TaxRate2, M("32"));
    EXPECT_EQ(rates.TaxThreshold, M("120000"));
    EXPECT_EQ(Describe(rates.TaxScale), "(0, 120000, 12)(120000, 0, 32)");
    EXPECT_EQ(rates.AnnualReducingAmount, M("3600"));
    EXPECT_EQ(rates.StandardCosts, M("250"));
    EXPECT_EQ(rates.IncreasedCosts, M("300"));
    EXPECT_TRUE(rates.HealthLimit2021);
    EXPECT_EQ(rates.BenefitFreeAlimony, M("806.67"));
    EXPECT_EQ(rates.BenefitFreeEnforcement, M("1331.03"));
    EXPECT_EQ(rates.Fep, M("1.50"));
    EXPECT_EQ(rates.AnnualCostsLimit, M("4500.00"));
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("300.00"));
}

TEST_F(IndicatorPayrollRatesTest, FurtherThresholdsOfTheDayExtendTheScale) {
    Fill();
    // A second threshold and a third rate valid from 1 March split the upper bracket at 300000 and
    // add a 40% bracket above it. On the day before, they are not yet valid and the scale keeps
    // two brackets.
    AddManual("PIT_SKALA_PROG_2", D(2025, 3, 1), "300000");
    AddManual("PIT_SKALA_STAWKA_3", D(2025, 3, 1), "40");
    EXPECT_EQ(Describe(Rates->RatesOn(D(2025, 2, 28)).TaxScale), "(0, 120000, 12)(120000, 0, 32)");
    EXPECT_EQ(Describe(Rates->RatesOn(D(2025, 3, 1)).TaxScale),
              "(0, 120000, 12)(120000, 300000, 32)(300000, 0, 40)");
}

TEST_F(IndicatorPayrollRatesTest, CodesListTheRequiredAndOptionalIndicatorsInOrder) {
    // Codes lists the 21 values RatesOn requires, and OptionalCodes lists the 10 it reads when
    // present.
    EXPECT_EQ(JoinStrings(TIndicatorPayrollRates::Codes(), " "),
              "ZUS_EMERYTALNA_PLATNIK ZUS_EMERYTALNA_UBEZPIECZONY ZUS_RENTOWA_PLATNIK ZUS_RENTOWA_UBEZPIECZONY "
              "ZUS_CHOROBOWA ZUS_WYPADKOWA ZUS_FP_FS ZUS_FGSP ZUS_ZDROWOTNA MINIMALNE_WYNAGRODZENIE "
              "MINIMALNA_STAWKA_GODZINOWA ZUS_LIMIT_ROCZNY PIT_SKALA_STAWKA_1 PIT_SKALA_PROG PIT_SKALA_STAWKA_2 "
              "PIT_KWOTA_ZMNIEJSZAJACA KUP_PRACA KUP_PRACA_PODWYZSZONE KUP_PRAWA_AUTORSKIE "
              "KUP_PRAWA_AUTORSKIE_LIMIT PIT_ULGI_LIMIT");
    EXPECT_EQ(TIndicatorPayrollRates::Codes().size(), 21u);
    EXPECT_EQ(JoinStrings(TIndicatorPayrollRates::OptionalCodes(), " "),
              "PIT_SKALA_PROG_2 PIT_SKALA_STAWKA_3 PIT_SKALA_PROG_3 PIT_SKALA_STAWKA_4 "
              "ZASILEK_KWOTA_WOLNA_ALIMENTY ZASILEK_KWOTA_WOLNA_EGZEKUCJA ZUS_FEP KUP_PRACA_ROCZNY_MAKS "
              "KUP_PRACA_PODWYZSZONE_ROCZNY_MAKS ZFSS_PODSTAWA");
    // Every code is one the indicator catalogue defines.
    for (const auto& list : {TIndicatorPayrollRates::Codes(), TIndicatorPayrollRates::OptionalCodes()})
        for (const auto& code : list) {
            TIndicatorDefinition definition;
            EXPECT_TRUE(FindIndicatorDefinition(code, definition)) << code;
        }
}

// The message names, by its catalogue name, the first required code in Codes order that has no
// value on the day. The day is written day.month.year with the time dropped. After Fill, a day
// before the catalogue values begin still fails. Removing one code from the middle of the list
// makes that code the one named.
TEST_F(IndicatorPayrollRatesTest, RequiredValueMissingOnTheDayNamesTheIndicator) {
    // Only the rows of the migration: the first required code has no value.
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Rates->RatesOn(D(2025, 3, 15)); }),
              "Brak wartości wskaźnika „Składka emerytalna - część płatnika” na dzień 15.03.2025 - uzupełnij "
              "ją w oknie „Wskaźniki”.");
    Fill();
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Rates->RatesOn(D(2024, 12, 31) + 0.5); }),
              "Brak wartości wskaźnika „Składka emerytalna - część płatnika” na dzień 31.12.2024 - uzupełnij "
              "ją w oknie „Wskaźniki”.");
    RemoveCode("ZUS_CHOROBOWA");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Rates->RatesOn(D(2025, 3, 15)); }),
              "Brak wartości wskaźnika „Składka chorobowa” na dzień 15.03.2025 - uzupełnij ją w oknie "
              "„Wskaźniki”.");
}

// Each removed optional code reads as a zero Money instead of raising an error, while required
// values such as the minimum wage are unaffected.
TEST_F(IndicatorPayrollRatesTest, OptionalValuesMissingReadAsZero) {
    Fill();
    for (const char* code : {"ZUS_FEP", "ZASILEK_KWOTA_WOLNA_ALIMENTY", "ZASILEK_KWOTA_WOLNA_EGZEKUCJA",
                             "KUP_PRACA_ROCZNY_MAKS", "KUP_PRACA_PODWYZSZONE_ROCZNY_MAKS"})
        RemoveCode(code);
    const TPayrollRates rates = Rates->RatesOn(D(2025, 3, 15));
    EXPECT_EQ(rates.Fep, Money());
    EXPECT_EQ(rates.BenefitFreeAlimony, Money());
    EXPECT_EQ(rates.BenefitFreeEnforcement, Money());
    EXPECT_EQ(rates.AnnualCostsLimit, Money());
    EXPECT_EQ(rates.AnnualIncreasedCostsLimit, Money());
    EXPECT_EQ(rates.MinimumWage, M("4666"));
}

// Nothing is cached between calls: a manual value valid from 10 March replaces the catalogue
// minimum wage for 15 March at the next call. With no service, RatesOn throws but
// SocialFundBaseWage returns zero, and it works again once Current is restored.
TEST_F(IndicatorPayrollRatesTest, ValuesAreReadAnewAtEveryCall) {
    Fill();
    EXPECT_EQ(Rates->RatesOn(D(2025, 3, 15)).MinimumWage, M("4666"));
    AddManual("MINIMALNE_WYNAGRODZENIE", D(2025, 3, 10), "4700");
    EXPECT_EQ(Rates->RatesOn(D(2025, 3, 15)).MinimumWage, M("4700"));

    Current = nullptr;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Rates->RatesOn(D(2025, 3, 15)); }),
              "Brak modułu Wskaźniki - nie można wyliczyć składek i zaliczki na liście płac.");
    EXPECT_EQ(Rates->SocialFundBaseWage(2026), Money());
    Current = &Service;
    EXPECT_EQ(Rates->SocialFundBaseWage(2026), M("7848.60"));
}

// A null service function is refused when the provider is constructed.
TEST_F(IndicatorPayrollRatesTest, NeedsTheServiceFunction) {
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TIndicatorPayrollRates rates(nullptr); }),
              "Stawki list płac wymagają modułu Wskaźniki.");
}

// A database error while reading rates reaches the caller as EDatabaseError, not wrapped in a
// payroll error. The base wage query instead returns zero.
TEST_F(IndicatorPayrollRatesTest, DatabaseFailuresPassUnchangedButNeverLeaveTheBaseWage) {
    Fill();
    Db.Connection.Disconnect();
    EXPECT_THROW(Rates->RatesOn(D(2025, 3, 15)), EDatabaseError);
    EXPECT_EQ(Rates->SocialFundBaseWage(2026), Money());
}

// The base wage of a year is the fund base value whose valid-from falls in that same year. A later
// year with no new value gets zero, even though the older value is still the latest. Values from
// 31 December 2027 and 1 June 2099 count for their own years, while 2100 and 1899 give zero.
TEST_F(IndicatorPayrollRatesTest, SocialFundBaseWageOnlyOfAValueTakingEffectThatYear) {
    Fill();
    // The payroll provider also serves the base wage interface; this assignment checks that it
    // converts to it.
    const ISocialFundBaseWageProviderPtr fund = Rates;
    EXPECT_EQ(fund->SocialFundBaseWage(2026), M("7848.60"));
    EXPECT_EQ(fund->SocialFundBaseWage(2027), Money());  // 2026's value is still the latest
    EXPECT_EQ(fund->SocialFundBaseWage(2025), Money());  // none before 2026
    AddManual("ZFSS_PODSTAWA", D(2027, 12, 31), "8100");
    AddManual("ZFSS_PODSTAWA", D(2099, 6, 1), "9000");
    EXPECT_EQ(fund->SocialFundBaseWage(2027), M("8100"));
    EXPECT_EQ(fund->SocialFundBaseWage(2099), M("9000"));
    EXPECT_EQ(fund->SocialFundBaseWage(2100), Money());
    EXPECT_EQ(fund->SocialFundBaseWage(1899), Money());
}

TEST_F(IndicatorContractRatesTest, FilledStoreGivesTheBillRatesOfTheDay) {
    // As with payroll rates, the time of day is dropped from Date.
    const TContractRates rates = Rates->RatesOn(D(2025, 3, 15) + 0.4);
    EXPECT_EQ(rates.Date, D(2025, 3, 15));
    EXPECT_EQ(rates.PensionPayer, M("9.76"));
    EXPECT_EQ(rates.DisabilityPayer, M("6.5"));
    EXPECT_EQ(rates.Accident, M("1.67"));
    EXPECT_EQ(rates.MinimumWage, M("4666"));
    EXPECT_EQ(rates.MinimumHourlyRate, M("30.50"));
    EXPECT_EQ(rates.AnnualPensionLimit, M("260190"));
    EXPECT_EQ(rates.TaxRate, M("12"));
    EXPECT_EQ(rates.AnnualReducingAmount, M("3600"));
    EXPECT_EQ(rates.StandardCostPercent, M("20"));
    EXPECT_EQ(rates.CopyrightCostPercent, M("50"));
    EXPECT_EQ(rates.CopyrightCostLimit, M("120000"));
    EXPECT_EQ(rates.ReliefLimit, M("85528"));
    EXPECT_EQ(rates.LumpSumRate, M("12"));
    EXPECT_EQ(rates.LumpSumThreshold, M("200.00"));
}

TEST_F(IndicatorContractRatesTest, CodesAreTheTwentyReadInOrder) {
    // The contract list has the contract cost rate and the lump-sum rate and threshold, which the
    // payroll list lacks. It leaves out the second tax rate, the tax threshold and the two
    // employment cost codes.
    EXPECT_EQ(JoinStrings(TIndicatorContractRates::Codes(), " "),
              "ZUS_EMERYTALNA_PLATNIK ZUS_EMERYTALNA_UBEZPIECZONY ZUS_RENTOWA_PLATNIK ZUS_RENTOWA_UBEZPIECZONY "
              "ZUS_CHOROBOWA ZUS_WYPADKOWA ZUS_FP_FS ZUS_FGSP ZUS_ZDROWOTNA MINIMALNE_WYNAGRODZENIE "
              "MINIMALNA_STAWKA_GODZINOWA ZUS_LIMIT_ROCZNY PIT_SKALA_STAWKA_1 PIT_KWOTA_ZMNIEJSZAJACA "
              "KUP_ZLECENIE_DZIELO KUP_PRAWA_AUTORSKIE KUP_PRAWA_AUTORSKIE_LIMIT PIT_ULGI_LIMIT "
              "PIT_RYCZALT_UMOWY PIT_RYCZALT_UMOWY_PROG");
    EXPECT_EQ(TIndicatorContractRates::Codes().size(), 20u);
}

TEST_F(IndicatorContractRatesTest, AManualValueShowsAtTheNextCall) {
    // A manual threshold from 1 March is used from that day at the next call. On 28 February the
    // catalogue value of 200 still applies.
    EXPECT_EQ(Rates->RatesOn(D(2025, 3, 15)).LumpSumThreshold, M("200"));
    AddManual("PIT_RYCZALT_UMOWY_PROG", D(2025, 3, 1), "250");
    EXPECT_EQ(Rates->RatesOn(D(2025, 3, 15)).LumpSumThreshold, M("250"));
    EXPECT_EQ(Rates->RatesOn(D(2025, 2, 28)).LumpSumThreshold, M("200"));
}

TEST_F(IndicatorContractRatesTest, EveryCodeIsRequired) {
    // With the lump-sum threshold valid only from 1 February, a January day fails with a contract
    // error naming that indicator, although its code is the last in the list. From 1 February all
    // twenty codes have values.
    RemoveCode("PIT_RYCZALT_UMOWY_PROG");
    AddManual("PIT_RYCZALT_UMOWY_PROG", D(2025, 2, 1), "200");
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Rates->RatesOn(D(2025, 1, 15)); }),
              "Brak wartości wskaźnika „Podatek zryczałtowany - kwota umowy najwyżej” na dzień 15.01.2025 - "
              "uzupełnij ją w oknie „Wskaźniki”.");
    EXPECT_EQ(Rates->RatesOn(D(2025, 2, 1)).LumpSumThreshold, M("200"));
}

TEST_F(IndicatorContractRatesTest, NeedsTheServiceFunctionAndAService) {
    // The contract provider also refuses a null service function at construction. With no service
    // at call time it throws a contract error, not a payroll one.
    EXPECT_EQ(ErrorOf<EArgumentNilException>([] { TIndicatorContractRates rates(nullptr); }),
              "Stawki umów wymagają modułu Wskaźniki.");
    Current = nullptr;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Rates->RatesOn(D(2025, 3, 15)); }),
              "Brak modułu Wskaźniki - nie można wyliczyć składek i podatku rachunku.");
}

TEST(PayrollRatesRecord, MonthlyReducingAmountCostsAndEffectiveScale) {
    TPayrollRates rates;
    EXPECT_FALSE(rates.HealthLimit2021);
    EXPECT_TRUE(rates.TaxScale.Brackets.empty());
    // A default record has no scale brackets, so EffectiveTaxScale builds one bracket from TaxRate
    // with no threshold, all zero here.
    EXPECT_EQ(Describe(rates.EffectiveTaxScale()), "(0, 0, 0)");

    // The monthly amount divides the annual one by 12, 24 or 36 and rounds to the grosz: 1000
    // gives 83.33, 41.67 and 27.78. p2None gives zero.
    rates.AnnualReducingAmount = M("3600");
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("300"));
    EXPECT_EQ(rates.MonthlyReducingAmount(p2None), Money());
    rates.AnnualReducingAmount = M("1000");
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("83.33"));
    EXPECT_EQ(rates.MonthlyReducingAmount(p2TwentyFourth), M("41.67"));
    EXPECT_EQ(rates.MonthlyReducingAmount(p2ThirtySixth), M("27.78"));
    // 0.0599 / 12 = 0.00499...: taken to four decimals first (0.0050), then up to the grosz.
    rates.AnnualReducingAmount = M("0.0599");
    EXPECT_EQ(rates.MonthlyReducingAmount(p2Twelfth), M("0.01"));

    rates.StandardCosts = M("250");
    rates.IncreasedCosts = M("300");
    // CostsFor returns the standard or the increased monthly costs by kind.
    EXPECT_EQ(rates.CostsFor(eckStandard), M("250"));
    EXPECT_EQ(rates.CostsFor(eckIncreased), M("300"));

    // With TaxThreshold still zero, TaxRate2 is ignored and one bracket at TaxRate results. A
    // threshold of 120000 splits the scale into two brackets. A non-empty TaxScale takes
    // precedence over all three fields, so 17% up to 85528 replaces 12% up to 120000.
    rates.TaxRate = M("12");
    rates.TaxRate2 = M("32");
    EXPECT_EQ(Describe(rates.EffectiveTaxScale()), "(0, 0, 12)");
    rates.TaxThreshold = M("120000");
    EXPECT_EQ(Describe(rates.EffectiveTaxScale()), "(0, 120000, 12)(120000, 0, 32)");
    rates.TaxScale = TTaxScaleHelper::Make({M("17"), M("32")}, {M("85528")});
    EXPECT_EQ(Describe(rates.EffectiveTaxScale()), "(0, 85528, 17)(85528, 0, 32)");
}

}  // namespace
