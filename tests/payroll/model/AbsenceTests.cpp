/*
 * Tests the absence model: the absence kinds' codes, texts, symbols, pay rates and group
 * predicates, the maternity-leave variants and other-title codes, and TAbsence's construction,
 * normalisation, validation, day counting, hospital and overlap checks, plus the vector helpers.
 * Most tests are tables walked in a loop, with SCOPED_TRACE naming the case that failed. The
 * validation table starts every case from one valid sickness absence and changes one thing. The
 * expected result is therefore the first rule that copy breaks. Several cases show that validation
 * ignores fields the kind does not use, the same fields Normalized clears.
 */
#include "core/Format.h"
#include "payroll/model/uPayrollAbsence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <functional>
#include <tuple>

#include "payroll/model/uPayroll.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// Builds a whole-day TDate so the tables stay short; tests add fractions to it to stand for a time
// of day.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
// Builds Money from raw units; the 3500.005 case below shows that one unit is a ten-thousandth.
Money Units(int64_t units) {
    return Money::FromUnits(units);
}

// Each kind must round-trip through its numeric code, and every group predicate must agree with
// the letters in its row's groups string.
TEST(AbsenceKinds, CodesTextsSymbolsRatesAndGroups) {
    // Groups: S sick pay by the employer, I incapacity, B benefit, P paid leave, J justified,
    // A accident, L leave pay, Y annual leave, E paid or excused.
    struct Case {
        TAbsenceKind kind;
        int code;
        const char* text;
        const char* symbol;
        // Pay rate as a whole percentage, compared against Money(rate).
        int rate;
        const char* groups;
    } cases[] = {
        {akSickness, 1, "Choroba (zwolnienie lekarskie)", "CH", 80, "SIBJE"},
        {akPregnancy, 2, "Choroba w okresie ciąży", "CC", 100, "SIBJE"},
        {akCommute, 3, "Wypadek w drodze do pracy lub z pracy", "WD", 100, "SIBJAE"},
        {akDonor, 4, "Badania lub zabieg dawcy komórek, tkanek, narządów", "DW", 100, "SIBJE"},
        {akWorkAccident, 5, "Wypadek przy pracy, choroba zawodowa", "WP", 100, "IBJAE"},
        {akCare, 6, "Opieka nad dzieckiem lub członkiem rodziny", "OP", 80, "BJE"},
        {akMaternity, 7, "Urlop macierzyński, rodzicielski, ojcowski", "UM", 100, "BJE"},
        {akUnpaidLeave, 8, "Urlop bezpłatny", "UB", 0, "J"},
        {akExcusedUnpaid, 9, "Nieobecność usprawiedliwiona niepłatna", "NUN", 0, "JE"},
        {akUnexcused, 10, "Nieobecność nieusprawiedliwiona", "NN", 0, ""},
        {akLeave, 11, "Urlop wypoczynkowy", "UW", 100, "PJLYE"},
        {akLeaveOnDemand, 12, "Urlop na żądanie", "UŻ", 100, "PJLYE"},
        {akOccasional, 13, "Urlop okolicznościowy", "UO", 100, "PJLE"},
        {akChildCare, 14, "Opieka nad dzieckiem do 14 lat (art. 188 KP)", "OD", 100, "PJLE"},
        {akForceMajeure, 15, "Zwolnienie - siła wyższa (art. 148¹ KP, 50%)", "SW", 50, "PJLE"},
        {akCarerLeave, 16, "Urlop opiekuńczy (art. 173¹ KP, bezpłatny)", "UOP", 0, "J"},
        {akRehabilitation, 17, "Świadczenie rehabilitacyjne (po okresie zasiłkowym)", "ŚR", 90, "BJE"},
        {akParentalLeave, 18, "Urlop wychowawczy", "UWY", 0, "J"},
        {akPrenatalExam, 19, "Zwolnienie na badania lekarskie w ciąży (art. 185 § 2 KP)", "BC", 100, "PJLE"},
        {akHealthLeave, 20, "Urlop dla poratowania zdrowia nauczyciela (art. 73 KN)", "UPZ", 100, "PJE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string g = c.groups;
        // Membership test on the row's group letters; the unexcused row has an empty string, so
        // every predicate must be false for it.
        auto has = [&g](char group) { return g.find(group) != std::string::npos; };
        EXPECT_EQ(AbsenceKindCode(c.kind), c.code);
        EXPECT_EQ(AbsenceKindFromCode(c.code), c.kind);
        EXPECT_EQ(AbsenceKindText(c.kind), c.text);
        EXPECT_EQ(AbsenceKindSymbol(c.kind), c.symbol);
        EXPECT_EQ(AbsencePayRate(c.kind), Money(c.rate));
        EXPECT_EQ(IsSickPayAbsence(c.kind), has('S'));
        EXPECT_EQ(IsIncapacityAbsence(c.kind), has('I'));
        EXPECT_EQ(IsBenefitAbsence(c.kind), has('B'));
        EXPECT_EQ(IsPaidLeaveAbsence(c.kind), has('P'));
        EXPECT_EQ(IsJustifiedAbsence(c.kind), has('J'));
        EXPECT_EQ(IsAccidentAbsence(c.kind), has('A'));
        EXPECT_EQ(IsLeavePayAbsence(c.kind), has('L'));
        EXPECT_EQ(IsAnnualLeaveAbsence(c.kind), has('Y'));
        EXPECT_EQ(IsPaidOrExcusedAbsence(c.kind), has('E'));
    }
    // Codes 0 and 21 sit just outside the 1..20 range in the table, and -1 checks negatives; the
    // message embeds the rejected code through Format.
    for (int code : {0, 21, -1})
        EXPECT_THAT([code] { AbsenceKindFromCode(code); },
                    ThrowsMessage<EPayrollError>(StrEq(Format("Nieznany rodzaj nieobecności: %d.", code))));
}

// Maternity variants map to codes 0..4; rateUnits are ten-thousandths, so 1000000 is 100%, 815000
// is 81.5% and 700000 is 70%.
TEST(AbsenceKinds, MaternityVariantsAndOtherTitles) {
    struct Case {
        TMaternityLeave value;
        int code;
        int64_t rateUnits;
        bool parental, nonPaternity;
    } cases[] = {{mlMaternity, 0, 1000000, false, true},
                 {mlMaternityAll, 1, 815000, false, true},
                 {mlParental, 2, 700000, true, true},
                 {mlParentalAll, 3, 815000, true, true},
                 {mlPaternity, 4, 1000000, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MaternityLeaveCode(c.value), c.code);
        EXPECT_EQ(MaternityLeaveFromCode(c.code), c.value);
        EXPECT_EQ(MaternityLeaveRate(c.value), Units(c.rateUnits));
        EXPECT_EQ(IsMaternityLeaveParental(c.value), c.parental);
        EXPECT_EQ(IsNonPaternityLeave(c.value), c.nonPaternity);
    }
    // The other-titles choice maps to codes 0..2 and back.
    for (auto [value, code] : {std::pair{motNone, 0}, {motThisPayer, 1}, {motOtherPayer, 2}}) {
        EXPECT_EQ(MaternityOtherTitlesCode(value), code);
        EXPECT_EQ(MaternityOtherTitlesFromCode(code), value);
    }
    // Code 5 is one past mlPaternity's code 4.
    EXPECT_THAT([] { MaternityLeaveFromCode(5); },
                ThrowsMessage<EPayrollError>(StrEq("Nieznany rodzaj urlopu z zasiłkiem macierzyńskim: 5.")));
    EXPECT_THAT([] { MaternityOtherTitlesFromCode(3); },
                ThrowsMessage<EPayrollError>(StrEq("Nieznany zbieg tytułów zasiłku macierzyńskiego: 3.")));
    EXPECT_THAT([] { MaternityOtherTitlesFromCode(-1); },
                ThrowsMessage<EPayrollError>(StrEq("Nieznany zbieg tytułów zasiłku macierzyńskiego: -1.")));
}

// Make drops the time of day from both ends and leaves Id at 0. DayCount is inclusive: the 1st to
// the 10th gives 10.
TEST(Absence, MakeKeepsOnlyTheDays) {
    const TAbsence a = TAbsence::Make(3, 9, akLeave, D(2026, 6, 1) + 0.4, D(2026, 6, 10) + 0.99);
    EXPECT_EQ(a.CompanyId, 3);
    EXPECT_EQ(a.PersonId, 9);
    EXPECT_EQ(a.Kind, akLeave);
    EXPECT_EQ(a.DateFrom, D(2026, 6, 1));
    EXPECT_EQ(a.DateTo, D(2026, 6, 10));
    EXPECT_EQ(a.Id, 0);
    EXPECT_EQ(a.DayCount(), 10);
}

// Normalized trims text, drops times and rounds money. It also resets every field the absence's
// kind, or its maternity variant, does not use.
TEST(Absence, NormalizedClearsWhatTheKindDoesNotUse) {
    TAbsence sick = TAbsence::Make(1, 1, akSickness, D(2026, 6, 1), D(2026, 6, 10));
    sick.DateFrom += 0.5;
    // Surrounding blanks and the tab are trimmed and the text is upper-cased, Polish letters
    // included.
    sick.Certificate = "  zla 12ąb \t";
    sick.Notes = "  uwagi ";
    // Rounded to the grosz with the half going up: 3500.005 becomes 3500.01, that is 35000100
    // units.
    sick.ManualBase = Units(35000050);  // 3500.005
    // A sickness has no maternity variant, other titles, other benefit or top-up request, so these
    // four must come back as their defaults.
    sick.MaternityLeave = mlParental;
    sick.OtherTitles = motThisPayer;
    sick.OtherBenefit = Units(1000);
    sick.CompensationRequest = D(2026, 7, 1);
    sick.HospitalFrom = D(2026, 6, 5) + 0.3;
    sick.HospitalTo = D(2026, 6, 7) + 0.3;
    const TAbsence n = sick.Normalized();
    EXPECT_EQ(n.DateFrom, D(2026, 6, 1));
    EXPECT_EQ(n.Certificate, "ZLA 12ĄB");
    EXPECT_EQ(n.Notes, "uwagi");
    EXPECT_EQ(n.ManualBase, Units(35000100));
    EXPECT_EQ(n.MaternityLeave, mlMaternity);
    EXPECT_EQ(n.OtherTitles, motNone);
    EXPECT_EQ(n.OtherBenefit, Money());
    EXPECT_EQ(n.CompensationRequest, 0);
    EXPECT_EQ(n.HospitalFrom, D(2026, 6, 5));  // an incapacity kind keeps its hospital stay
    EXPECT_EQ(n.HospitalTo, D(2026, 6, 7));

    // Leave is not in the incapacity group, so its hospital stay is cleared.
    TAbsence leave = sick;
    leave.Kind = akLeave;
    EXPECT_EQ(leave.Normalized().HospitalFrom, 0);
    EXPECT_EQ(leave.Normalized().HospitalTo, 0);

    // Maternity with the whole-leave variant and motThisPayer keeps all its maternity fields. The
    // other benefit 1.2345 rounds to 1.23 (12300 units), and the request loses its time. Maternity
    // is not an incapacity kind, so the hospital days copied from the sickness are cleared.
    TAbsence maternity = sick;
    maternity.Kind = akMaternity;
    maternity.MaternityLeave = mlMaternityAll;
    maternity.OtherBenefit = Units(12345);
    maternity.CompensationRequest = D(2026, 7, 1) + 0.6;
    const TAbsence m = maternity.Normalized();
    EXPECT_EQ(m.MaternityLeave, mlMaternityAll);
    EXPECT_EQ(m.OtherTitles, motThisPayer);
    EXPECT_EQ(m.OtherBenefit, Units(12300));
    EXPECT_EQ(m.CompensationRequest, D(2026, 7, 1));
    EXPECT_EQ(m.HospitalFrom, 0);

    // Paternity leave clears the other titles, the other benefit and the top-up request.
    maternity.MaternityLeave = mlPaternity;
    const TAbsence p = maternity.Normalized();
    EXPECT_EQ(p.OtherTitles, motNone);
    EXPECT_EQ(p.OtherBenefit, Money());
    EXPECT_EQ(p.CompensationRequest, 0);

    // With another payer the titles are kept but the other benefit is cleared; only motThisPayer
    // keeps an amount.
    maternity.MaternityLeave = mlParental;
    maternity.OtherTitles = motOtherPayer;
    EXPECT_EQ(maternity.Normalized().OtherTitles, motOtherPayer);
    EXPECT_EQ(maternity.Normalized().OtherBenefit, Money());
}

// Each case applies its change to a copy of the valid base. Field and message name the first rule
// broken, and an empty message means valid with afNone.
TEST(Absence, ValidationMessagesInOrder) {
    const TAbsence base = TAbsence::Make(1, 5, akSickness, D(2026, 6, 1), D(2026, 6, 10));
    struct Case {
        const char* what;
        std::function<void(TAbsence&)> change;
        TAbsenceField field;
        std::string message;
    } cases[] = {
        {"valid", [](TAbsence&) {}, afNone, ""},
        {"no person",
         [](TAbsence& a) {
             // Clearing the first day as well shows that the person check runs before the date
             // checks.
             a.PersonId = 0;
             a.DateFrom = 0;
         },
         afPerson, "Wybierz pracownika."},
        {"no first day", [](TAbsence& a) { a.DateFrom = 0; }, afDateFrom,
         "Podaj pierwszy dzień nieobecności."},
        {"no last day", [](TAbsence& a) { a.DateTo = 0; }, afDateTo, "Podaj ostatni dzień nieobecności."},
        {"last before first", [](TAbsence& a) { a.DateTo = D(2026, 5, 31); }, afDateTo,
         "Ostatni dzień nieobecności jest wcześniejszy niż pierwszy."},
        {"one day with times",
         [](TAbsence& a) {
             // Both ends on one day, the start later in the day than the end, is still valid: the
             // order check compares days, not times.
             a.DateFrom += 0.7;
             a.DateTo = D(2026, 6, 1) + 0.2;
         },
         afNone, ""},
        {"366 days", [](TAbsence& a) { a.DateTo = a.DateFrom + 365; }, afNone, ""},
        {"367 days of sickness", [](TAbsence& a) { a.DateTo = a.DateFrom + 366; }, afDateTo,
         "Nieobecność może obejmować najwyżej 366 dni - dłuższą wpisz w częściach (np. kolejne zwolnienia "
         "lekarskie)."},
        {"1096 days of parental leave",
         [](TAbsence& a) {
             // Parental leave gets a longer limit, 1096 inclusive days, and the message quotes
             // that limit.
             a.Kind = akParentalLeave;
             a.DateTo = a.DateFrom + 1095;
         },
         afNone, ""},
        {"1097 days of parental leave",
         [](TAbsence& a) {
             a.Kind = akParentalLeave;
             a.DateTo = a.DateFrom + 1096;
         },
         afDateTo,
         "Nieobecność może obejmować najwyżej 1096 dni - dłuższą wpisz w częściach (np. kolejne zwolnienia "
         "lekarskie)."},
        {"30-character certificate after trimming",
         [](TAbsence& a) { a.Certificate = "  " + std::string(29, 'a') + "ż  "; }, afNone, ""},
        {"31-character certificate", [](TAbsence& a) { a.Certificate = std::string(30, 'A') + "Ż"; },
         afCertificate, "Seria i numer zaświadczenia - najwyżej 30 znaków."},
        {"manual base for sickness", [](TAbsence& a) { a.ManualBase = Money(3500); }, afNone, ""},
        {"negative manual base", [](TAbsence& a) { a.ManualBase = Units(-100); }, afBase,
         "Podstawa wymiaru nie może być ujemna."},
        {"negative manual base of leave",
         [](TAbsence& a) {
             // The negative-base check runs before the kind check, so even a leave gets the
             // negative message rather than the sickness-only one.
             a.Kind = akLeave;
             a.ManualBase = Units(-100);
         },
         afBase, "Podstawa wymiaru nie może być ujemna."},
        {"manual base for care",
         [](TAbsence& a) {
             // A manual base is accepted only for kinds in the sick-pay group; care is paid by the
             // insurer.
             a.Kind = akCare;
             a.ManualBase = Money(3500);
         },
         afBase, "Podstawę wymiaru wpisuje się tylko przy chorobie (wynagrodzenie chorobowe pracodawcy)."},
        {"manual base below half a grosz for care",
         [](TAbsence& a) {
             // 49 units (0.0049) rounds to zero grosz, so no base remains to reject.
             a.Kind = akCare;
             a.ManualBase = Units(49);
         },
         afNone, ""},
        {"hospital inside",
         [](TAbsence& a) {
             a.HospitalFrom = D(2026, 6, 5);
             a.HospitalTo = D(2026, 6, 7);
         },
         afNone, ""},
        {"hospital on the absence's bounds",
         [](TAbsence& a) {
             // Times of day on the bounds are ignored; the stay is compared by day.
             a.HospitalFrom = D(2026, 6, 1) + 0.5;
             a.HospitalTo = D(2026, 6, 10) + 0.5;
         },
         afNone, ""},
        {"hospital first day only", [](TAbsence& a) { a.HospitalFrom = D(2026, 6, 5); }, afHospital,
         "Podaj pierwszy i ostatni dzień pobytu w szpitalu (albo żaden)."},
        {"hospital last day only", [](TAbsence& a) { a.HospitalTo = D(2026, 6, 5); }, afHospital,
         "Podaj pierwszy i ostatni dzień pobytu w szpitalu (albo żaden)."},
        {"hospital past the absence",
         [](TAbsence& a) {
             a.HospitalFrom = D(2026, 6, 5);
             a.HospitalTo = D(2026, 6, 11);
         },
         afHospital, "Pobyt w szpitalu musi mieścić się w okresie nieobecności."},
        {"hospital before the absence",
         [](TAbsence& a) {
             a.HospitalFrom = D(2026, 5, 31);
             a.HospitalTo = D(2026, 6, 2);
         },
         afHospital, "Pobyt w szpitalu musi mieścić się w okresie nieobecności."},
        {"hospital reversed",
         [](TAbsence& a) {
             a.HospitalFrom = D(2026, 6, 7);
             a.HospitalTo = D(2026, 6, 5);
         },
         afHospital, "Pobyt w szpitalu musi mieścić się w okresie nieobecności."},
        {"hospital on leave is dropped",
         [](TAbsence& a) {
             // Hospital days on a non-incapacity kind are dropped before checking, so even a stay
             // past the absence passes.
             a.Kind = akLeave;
             a.HospitalFrom = D(2026, 6, 5);
             a.HospitalTo = D(2027, 1, 1);
         },
         afNone, ""},
        {"negative other benefit",
         [](TAbsence& a) {
             a.Kind = akMaternity;
             a.OtherTitles = motThisPayer;
             a.OtherBenefit = Units(-100);
         },
         afOtherTitles, "Kwota zasiłku z innych tytułów nie może być ujemna."},
        {"negative other benefit of another payer is dropped",
         [](TAbsence& a) {
             // With another payer the benefit amount is dropped, so its sign no longer matters.
             a.Kind = akMaternity;
             a.OtherTitles = motOtherPayer;
             a.OtherBenefit = Units(-100);
         },
         afNone, ""},
        {"compensation before the last day",
         [](TAbsence& a) {
             a.Kind = akMaternity;
             a.MaternityLeave = mlMaternityAll;
             // The top-up request date must be on or after the absence's last day.
             a.CompensationRequest = D(2026, 6, 9);
         },
         afCompensation,
         "Wniosek o wyrównanie zasiłku do 100% (art. 31 ust. 4) dotyczy pobranego zasiłku - data wniosku nie "
         "wcześniejsza niż ostatni dzień urlopu macierzyńskiego."},
        {"compensation on the last day",
         [](TAbsence& a) {
             a.Kind = akMaternity;
             a.MaternityLeave = mlMaternityAll;
             // A time on the last day still counts as that day.
             a.CompensationRequest = D(2026, 6, 10) + 0.5;
         },
         afNone, ""},
        {"compensation outside the whole-leave variant is dropped",
         [](TAbsence& a) {
             a.Kind = akMaternity;
             // Only the whole-leave variant keeps a request, so an early date on plain maternity
             // passes.
             a.MaternityLeave = mlMaternity;
             a.CompensationRequest = D(2026, 6, 1);
         },
         afNone, ""},
        {"500-character notes", [](TAbsence& a) { a.Notes = std::string(499, 'x') + "ę   "; }, afNone, ""},
        {"501-character notes", [](TAbsence& a) { a.Notes = std::string(500, 'x') + "ę"; }, afNotes,
         "Uwagi - najwyżej 500 znaków."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TAbsence a = base;
        c.change(a);
        const TAbsenceValidationResult r = ValidateAbsence(a);
        // Valid must be true exactly when no message is expected.
        EXPECT_EQ(r.Valid, c.message.empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

// All checks in this test work by whole days. Both ends of a hospital stay are inclusive, and a
// time of day never moves a day across a bound.
TEST(Absence, DayCountHospitalAndOverlap) {
    TAbsence a = TAbsence::Make(1, 1, akSickness, D(2026, 6, 1), D(2026, 6, 10));
    a.HospitalFrom = D(2026, 6, 5);
    a.HospitalTo = D(2026, 6, 7);
    EXPECT_EQ(a.DayCount(), 10);
    // A time late on the first or last hospital day still counts as in hospital.
    EXPECT_TRUE(a.InHospital(D(2026, 6, 5) + 0.9));
    EXPECT_TRUE(a.InHospital(D(2026, 6, 7) + 0.9));
    EXPECT_FALSE(a.InHospital(D(2026, 6, 4) + 0.9));
    EXPECT_FALSE(a.InHospital(D(2026, 6, 8)));

    struct RangeCase {
        TDateTime first, last;
        bool overlaps;
    } ranges[] = {{D(2026, 6, 10), D(2026, 6, 20), true},      {D(2026, 6, 11), D(2026, 6, 20), false},
                  {D(2026, 5, 20), D(2026, 6, 1) + 0.1, true}, {D(2026, 5, 20), D(2026, 5, 31) + 0.9, false},
                  {D(2026, 6, 3), D(2026, 6, 4), true},        {D(2026, 5, 1), D(2026, 7, 1), true}};
    for (const auto& r : ranges)
        EXPECT_EQ(a.Overlaps(r.first, r.last), r.overlaps)
            << DateTimeText(r.first) << " " << DateTimeText(r.last);

    // A stay with only one end set counts as no stay at all.
    TAbsence oneSided = a;
    oneSided.HospitalTo = 0;
    EXPECT_FALSE(oneSided.InHospital(D(2026, 6, 5)));

    // A reversed range or a missing first day gives 0 days. Reversed times within one day still
    // give 1, because times are dropped first.
    for (auto [from, to, days] : {std::tuple{D(2026, 6, 10), D(2026, 6, 1), 0},
                                  {0.0, D(2026, 6, 1), 0},
                                  {D(2026, 6, 1) + 0.9, D(2026, 6, 1) + 0.1, 1}}) {
        TAbsence b = a;
        b.DateFrom = from;
        b.DateTo = to;
        EXPECT_EQ(b.DayCount(), days) << DateTimeText(from);
    }
}

TEST(Absence, ArrayOperations) {
    std::vector<TAbsence> list;
    // Id 7 is added twice, so the lookup must return the first match, index 1.
    for (int id : {4, 7, 7, 9}) {
        TAbsence a;
        a.Id = id;
        AddAbsence(list, a);
    }
    EXPECT_EQ(AbsenceCount(list), 4);
    EXPECT_EQ(IndexOfAbsence(list, 7), 1);
    EXPECT_EQ(IndexOfAbsence(list, 5), -1);
    // Deleting index 1 removes the first 7 and shifts the second 7 and the 9 down by one.
    DeleteAbsence(list, 1);
    EXPECT_EQ(AbsenceCount(list), 3);
    EXPECT_EQ(list[1].Id, 7);
    EXPECT_EQ(list[2].Id, 9);
    // The range message shows 0..count-1, so an empty vector reads 0..-1.
    EXPECT_THAT([&] { DeleteAbsence(list, 3); },
                ThrowsMessage<ERangeError>(StrEq("Indeks 3 poza zakresem tablicy (0..2).")));
    EXPECT_THAT([&] { DeleteAbsence(list, -1); },
                ThrowsMessage<ERangeError>(StrEq("Indeks -1 poza zakresem tablicy (0..2).")));
    std::vector<TAbsence> empty;
    EXPECT_THAT([&] { DeleteAbsence(empty, 0); },
                ThrowsMessage<ERangeError>(StrEq("Indeks 0 poza zakresem tablicy (0..-1).")));
    // The failed deletes left the list unchanged.
    EXPECT_EQ(AbsenceCount(list), 3);
}

}  // namespace
