/*
 * Checks the payroll-list model by building plain TPayroll values, changing one thing and
 * comparing against literal expectations, so the Polish message strings here pin the exact text
 * users see. The tests cover how TPayroll::Make fills a new list, which single problem
 * ValidatePayroll reports when several exist, how statuses map to stored codes, and how the vector
 * helpers react to a bad index.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/Format.h"
#include "payroll/model/uPayroll.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Builds a date; the cases below add fractions of a day to it to test times within a day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TEST(PayrollList, StatusCodes) {
    EXPECT_EQ(PayrollStatusCode(prsDraft), 1);
    EXPECT_EQ(PayrollStatusCode(prsApproved), 2);
    EXPECT_EQ(PayrollStatusFromCode(1), prsDraft);
    EXPECT_EQ(PayrollStatusFromCode(2), prsApproved);
    // Codes 0 and 3 lie on either side of the valid pair 1..2; both must throw with the code in
    // the message, so there is no fallback status.
    for (int code : {0, 3})
        EXPECT_THAT([code] { PayrollStatusFromCode(code); },
                    ThrowsMessage<EPayrollError>(StrEq(Format("Nieznany stan listy płac: %d.", code))));
}

TEST(PayrollList, ConflictErrorIsAPayrollError) {
    // Catching by the base type proves the conflict error derives from EPayrollError, while
    // ClassName still reports the type that was thrown.
    try {
        throw EPayrollConflictError("Zmieniono.");
    } catch (const EPayrollError& e) {
        EXPECT_STREQ(e.ClassName(), "EPayrollConflictError");
        EXPECT_EQ(e.Message(), "Zmieniono.");
    }
    EXPECT_STREQ(EPayrollError("x").ClassName(), "EPayrollError");
}

TEST(PayrollList, MonthYearText) {
    const char* names[] = {"styczeń", "luty",     "marzec",   "kwiecień",    "maj",      "czerwiec",
                           "lipiec",  "sierpień", "wrzesień", "październik", "listopad", "grudzień"};
    // Months are 1-based, hence names[month - 1]; 0 and 13 give an empty string instead of
    // throwing.
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(MonthYearText(2026, month), std::string(names[month - 1]) + " 2026");
    EXPECT_EQ(MonthYearText(2026, 0), "");
    EXPECT_EQ(MonthYearText(2026, 13), "");
}

TEST(PayrollList, MakeGivesADraftPaidOnTheMonthsLastDay) {
    struct Case {
        int year, month;
        TDate payment;
        const char* description;
    } cases[] = {{2028, 2, D(2028, 2, 29), "Wynagrodzenia za luty 2028"},
                 {2026, 2, D(2026, 2, 28), "Wynagrodzenia za luty 2026"},
                 {2026, 3, D(2026, 3, 31), "Wynagrodzenia za marzec 2026"},
                 {2026, 12, D(2026, 12, 31), "Wynagrodzenia za grudzień 2026"}};
    // February 2028 is a leap year and must end on the 29th, 2026 on the 28th; December checks
    // that the last day does not roll into the next year.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const TPayroll p = TPayroll::Make(4, c.year, c.month);
        EXPECT_EQ(p.CompanyId, 4);
        EXPECT_EQ(p.Year, c.year);
        EXPECT_EQ(p.Month, c.month);
        EXPECT_EQ(p.PaymentDate, c.payment);
        EXPECT_EQ(p.Description, c.description);
        EXPECT_EQ(p.Status, prsDraft);
        // A new list starts with no number, Id 0 and a zero accident rate.
        EXPECT_EQ(p.Number, "");
        EXPECT_EQ(p.Id, 0);
        EXPECT_EQ(p.AccidentRate, Money());
        EXPECT_EQ(p.MonthStart(), D(c.year, c.month, 1));
    }
}

// ValidatePayroll reports only the first failing check. The cases walk through number, year and
// month, payment date and accident rate. The blank number paired with a bad month proves the
// number is checked first. Year limits are 2000..2100 inclusive and are reported on pfMonth.
TEST(PayrollList, ValidationMessagesInOrder) {
    struct Case {
        const char* what;
        std::function<void(TPayroll&)> change;
        TPayrollField field;
        std::string message;
    } cases[] = {
        {"valid", [](TPayroll&) {}, pfNone, ""},
        {"blank number before a bad month",
         [](TPayroll& p) {
             // Spaces alone count as no number.
             p.Number = "  ";
             p.Month = 13;
         },
         pfNumber, "Podaj numer listy płac."},
        {"year 1999", [](TPayroll& p) { p.Year = 1999; }, pfMonth,
         "Wybierz miesiąc, za który jest lista płac."},
        {"year 2101", [](TPayroll& p) { p.Year = 2101; }, pfMonth,
         "Wybierz miesiąc, za który jest lista płac."},
        {"month 0", [](TPayroll& p) { p.Month = 0; }, pfMonth, "Wybierz miesiąc, za który jest lista płac."},
        {"month 13", [](TPayroll& p) { p.Month = 13; }, pfMonth,
         "Wybierz miesiąc, za który jest lista płac."},
        {"year 2100",
         [](TPayroll& p) {
             // Moving the payment date into March 2100 keeps it from lying before the list's
             // month, so only the year is tested.
             p.Year = 2100;
             p.PaymentDate = D(2100, 3, 31);
         },
         pfNone, ""},
        {"no payment date", [](TPayroll& p) { p.PaymentDate = 0; }, pfPaymentDate,
         "Podaj dzień wypłaty (miesiąc zaliczki PIT)."},
        {"paid in the month before", [](TPayroll& p) { p.PaymentDate = D(2026, 2, 28) + 0.99; },
         pfPaymentDate, "Dzień wypłaty jest wcześniejszy niż miesiąc listy płac."},
        {"paid on the month's first day", [](TPayroll& p) { p.PaymentDate = D(2026, 3, 1) + 0.5; }, pfNone,
         ""},
        {"paid in the next month", [](TPayroll& p) { p.PaymentDate = D(2026, 4, 10); }, pfNone, ""},
        {"accident rate 10", [](TPayroll& p) { p.AccidentRate = Money(10); }, pfNone, ""},
        {"accident rate 0", [](TPayroll& p) { p.AccidentRate = Money(); }, pfNone, ""},
        {"accident rate 10.0001", [](TPayroll& p) { p.AccidentRate = Money::FromUnits(100001); },
         pfAccidentRate, "Stopa składki wypadkowej: 0-10%."},
        {"negative accident rate", [](TPayroll& p) { p.AccidentRate = Money::FromUnits(-1); }, pfAccidentRate,
         "Stopa składki wypadkowej: 0-10%."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Make leaves the number empty, so every case starts from a set number and an in-range
        // rate of FromUnits(16700); only the case's own change can fail.
        TPayroll p = TPayroll::Make(1, 2026, 3);
        p.Number = "LP/3/2026";
        p.AccidentRate = Money::FromUnits(16700);
        c.change(p);
        const TPayrollValidationResult r = ValidatePayroll(p);
        // Valid must agree with an empty message, so a failing check always carries text.
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

TEST(PayrollList, ValidationResultConstructors) {
    const TPayrollValidationResult ok = TPayrollValidationResult::Ok();
    EXPECT_TRUE(ok.Valid);
    EXPECT_EQ(ok.Field, pfNone);
    EXPECT_EQ(ok.Message, "");
    const TPayrollValidationResult fail = TPayrollValidationResult::Fail(pfTermination, "Błąd.");
    EXPECT_FALSE(fail.Valid);
    EXPECT_EQ(fail.Field, pfTermination);
    EXPECT_EQ(fail.Message, "Błąd.");
    // Pins the enumerator's numeric value, so a reordering of TPayrollField fails here.
    EXPECT_EQ(static_cast<int>(pfTermination), 33);
}

TEST(PayrollList, ArrayOperations) {
    std::vector<TPayroll> lists;
    for (int month : {1, 2, 3}) AddPayroll(lists, TPayroll::Make(1, 2026, month));
    EXPECT_EQ(PayrollCount(lists), 3);
    // Removing index 0 shifts the rest down, leaving month 2 first.
    DeletePayroll(lists, 0);
    ASSERT_EQ(PayrollCount(lists), 2);
    EXPECT_EQ(lists[0].Month, 2);
    // With two elements, -1 and 2 are the nearest bad indices. The message gives the valid range
    // 0..1, and the list keeps both elements.
    for (int index : {-1, 2})
        EXPECT_THAT(
            [&] { DeletePayroll(lists, index); },
            ThrowsMessage<ERangeError>(StrEq(Format("Indeks %d poza zakresem tablicy (0..1).", index))));
    EXPECT_EQ(PayrollCount(lists), 2);
}

}  // namespace
