// Reading absences: the company's and a person's list with its day filters, one absence with every column,
// and a stored code the system does not know.
#include <algorithm>

#include "PayrollReadDb.h"
#include "platform/db/StoredDateForms.h"

namespace {

class PayrollAbsenceRead : public PayrollReadDb {
protected:
    // An absence of kind 1 (or the kind given) and its id.
    int32_t AddAbsence(int32_t APerson, TDate AFrom, TDate ATo, int32_t ACompany = 1, int32_t AKind = 1) {
        Exec(Format(
            "INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, wersja) VALUES "
            "(%d, %d, %d, %s, %s, 0)",
            ACompany, APerson, AKind, Sql(AFrom), Sql(ATo)));
        return LastId();
    }
    std::vector<int32_t> Ids(int32_t APerson, TDateTime AFrom, TDateTime ATo, int32_t ACompany = 1) {
        std::vector<int32_t> ids;
        for (const TAbsence& a : Payroll->GetAbsences(ACompany, APerson, AFrom, ATo)) ids.push_back(a.Id);
        return ids;
    }
};

}  // namespace

TEST_F(PayrollAbsenceRead, ListsOfTheCompanyAndOfAPersonKeepEachBoundAlone) {
    const int32_t nowak = AddNamedPerson("Nowak", "Jan");
    const int32_t kowal = AddNamedPerson("Kowal", "Ewa");
    const int32_t other = AddNamedPerson("Obca", "Ola", 2);
    // Stored out of order: the list goes by first day, then id.
    const int32_t late = AddAbsence(nowak, D(2025, 3, 20), D(2025, 3, 21));
    const int32_t endsTenth = AddAbsence(kowal, D(2025, 3, 7), D(2025, 3, 10));
    const int32_t endsNinth = AddAbsence(nowak, D(2025, 3, 3), D(2025, 3, 9));
    const int32_t sameDay = AddAbsence(nowak, D(2025, 3, 7), D(2025, 3, 7));
    AddAbsence(other, D(2025, 3, 1), D(2025, 3, 31), 2);

    struct TCase {
        int32_t Person;
        TDateTime From, To;
        std::vector<int32_t> Expected;
    };
    const TCase cases[] = {
        {0, 0, 0, {endsNinth, endsTenth, sameDay, late}},
        {0, D(2025, 3, 10), 0, {endsTenth, late}},  // ending on the bound stays, ending the day before goes
        {0, D(2025, 3, 10) + 0.75, 0, {endsTenth, late}},  // the time of day does not count
        {0, 0, D(2025, 3, 7), {endsNinth, endsTenth, sameDay}},
        {0, D(2025, 3, 8), D(2025, 3, 19), {endsNinth, endsTenth}},
        {nowak, 0, 0, {endsNinth, sameDay, late}},
        {nowak, D(2025, 3, 10), D(2025, 3, 31), {late}},
        {other, 0, 0, {}},  // a person of another company is not in this company's list
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Ids(c.Person, c.From, c.To), c.Expected) << c.Person << " " << c.From << " " << c.To;
    EXPECT_EQ(Ids(0, 0, 0, 2).size(), 1u);
}

TEST_F(PayrollAbsenceRead, FindReadsEveryColumnAndEmptiesTheRecordWhenMissing) {
    const int32_t person = AddNamedPerson("Nowak ", "Anna");
    Exec(
        "INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, zaswiadczenie, "
        "podstawa, "
        "urlop_rodzaj, szpital_od, szpital_do, inne_tytuly, zasilek_inne_tytuly, wyrownanie_wniosek, uwagi, "
        "utworzyl, "
        "data_utworzenia, zmienil, data_modyfikacji, wersja) VALUES (1, " +
        std::to_string(person) +
        ", 12, '2025-03-03 00:00:00', '2025-06-01 13:45:00', 'ZLA123', 4500.5, 2, '2025-03-04', '2025-03-05 "
        "08:00:00', "
        "1, 120.25, '2025-03-20 00:00:00', 'wniosek 7', 'anna', '2025-03-01 10:11:12', 'jan', "
        "'2025-03-02 09:00:00.250', 4)");
    const int32_t id = LastId();

    TAbsence a;
    ASSERT_TRUE(Payroll->FindAbsence(id, a));
    EXPECT_EQ(a.Id, id);
    EXPECT_EQ(a.CompanyId, 1);
    EXPECT_EQ(a.PersonId, person);
    EXPECT_EQ(a.Kind, AbsenceKindFromCode(12));
    EXPECT_EQ(a.DateFrom, D(2025, 3, 3));
    EXPECT_EQ(a.DateTo, D(2025, 6, 1));  // dates are whole days
    EXPECT_EQ(a.Certificate, "ZLA123");
    EXPECT_EQ(a.ManualBase, Money::Parse("4500.5"));
    EXPECT_EQ(a.MaternityLeave, MaternityLeaveFromCode(2));
    EXPECT_EQ(a.HospitalFrom, D(2025, 3, 4));
    EXPECT_EQ(a.HospitalTo, D(2025, 3, 5));
    EXPECT_EQ(a.OtherTitles, MaternityOtherTitlesFromCode(1));
    EXPECT_EQ(a.OtherBenefit, Money::Parse("120.25"));
    EXPECT_EQ(a.CompensationRequest, D(2025, 3, 20));
    EXPECT_EQ(a.Notes, "wniosek 7");
    EXPECT_EQ(a.CreatedBy, "anna");
    EXPECT_EQ(a.CreatedAt, EncodeDateTime(2025, 3, 1, 10, 11, 12, 0));
    EXPECT_EQ(a.ModifiedBy, "jan");
    EXPECT_EQ(a.ModifiedAt, EncodeDateTime(2025, 3, 2, 9, 0, 0, 250));
    EXPECT_EQ(a.Version, 4);
    EXPECT_EQ(a.PersonName, "Nowak  Anna");

    // Empty columns read as 0 and the empty text.
    const int32_t bare = AddAbsence(person, D(2025, 7, 1), D(2025, 7, 2));
    ASSERT_TRUE(Payroll->FindAbsence(bare, a));
    EXPECT_EQ(a.HospitalFrom, 0);
    EXPECT_EQ(a.CompensationRequest, 0);
    EXPECT_EQ(a.Certificate, "");
    EXPECT_EQ(a.ManualBase, Money());

    EXPECT_FALSE(Payroll->FindAbsence(bare + 100, a));
    EXPECT_EQ(a.Id, 0);
    EXPECT_EQ(a.PersonId, 0);
    EXPECT_EQ(a.DateFrom, 0);
    EXPECT_EQ(a.Notes, "");
    EXPECT_EQ(a.PersonName, "");
}

TEST_F(PayrollAbsenceRead, AStoredCodeOutsideItsListFailsTheRead) {
    const int32_t person = AddNamedPerson("Nowak", "Jan");
    const int32_t id = AddAbsence(person, D(2025, 3, 3), D(2025, 3, 4));
    Exec("UPDATE nieobecnosc SET urlop_rodzaj = 5 WHERE id = " + std::to_string(id));
    TAbsence a;
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Payroll->FindAbsence(id, a); }),
              "Nieznany rodzaj urlopu z zasiłkiem macierzyńskim: 5.");
    EXPECT_EQ(ErrorOf<EPayrollError>([&] { Payroll->GetAbsences(1, 0, 0, 0); }),
              "Nieznany rodzaj urlopu z zasiłkiem macierzyńskim: 5.");
}

// Windows before, across, inside, after and touching either end of absences stored with a time of day or
// as a bare date: the rows of the window are the whole list's rows that share a day with it, in its order.
TEST_F(PayrollAbsenceRead, AWindowGivesTheRowsOfTheWholeListThatShareADayWithIt) {
    const int32_t nowak = AddNamedPerson("Nowak", "Jan");
    const int32_t kowal = AddNamedPerson("Kowal", "Ewa");
    AddAbsence(nowak, D(2025, 3, 10), D(2025, 3, 14));
    AddAbsence(kowal, D(2025, 3, 12), D(2025, 3, 12));
    AddAbsence(nowak, D(2025, 3, 20), D(2025, 3, 31));
    AddAbsence(kowal, D(2025, 2, 25), D(2025, 3, 10));
    AddNamedPerson("Obca", "Ola", 2);
    Exec(Format(
        "INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, wersja) VALUES (1, "
        "%d, "
        "1, '2025-04-02 08:00:00', '2025-04-03 16:30:00', 0), (1, %d, 1, '2025-04-07', '2025-04-08', 0)",
        kowal, nowak));
    // Another program may store a day as a Julian day number: 2460800.5 is 2025-05-05.
    Exec(
        Format("INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, wersja) "
               "VALUES (1, %d, 1, 2460800.5, 2460800.5, 0)",
               kowal));

    const auto inWindow = [&](int32_t APerson, TDate AFrom, TDate ATo) {
        std::vector<int32_t> ids;
        for (const TAbsence& a : Payroll->GetAbsences(1, APerson, 0, 0))
            if ((AFrom == 0 || DateOf(a.DateTo) >= AFrom) && (ATo == 0 || DateOf(a.DateFrom) <= ATo))
                ids.push_back(a.Id);
        return ids;
    };
    struct TWindow {
        const char* Name;
        TDate From, To;
    };
    const TWindow windows[] = {
        {"before all", D(2025, 1, 1), D(2025, 2, 24)},
        {"touching the first start", D(2025, 2, 1), D(2025, 2, 25)},
        {"across one", D(2025, 3, 9), D(2025, 3, 15)},
        {"inside one", D(2025, 3, 11), D(2025, 3, 11)},
        {"touching an end", D(2025, 3, 14), D(2025, 3, 19)},
        {"touching a start", D(2025, 3, 15), D(2025, 3, 20)},
        {"between two", D(2025, 3, 15), D(2025, 3, 19)},
        {"on a day with a time", D(2025, 4, 3), D(2025, 4, 3)},
        {"touching a start stored with a time", D(2025, 4, 1), D(2025, 4, 2)},
        {"on a bare date's start", D(2025, 4, 7), D(2025, 4, 7)},
        {"on a bare date's end", D(2025, 4, 8), D(2025, 4, 30)},
        {"between the last two", D(2025, 4, 9), D(2025, 5, 4)},
        {"on a day stored as a number", D(2025, 5, 5), D(2025, 5, 5)},
        {"after all", D(2025, 5, 6), D(2025, 12, 31)},
        {"from a day only", D(2025, 3, 14), 0},
        {"to a day only", 0, D(2025, 3, 10)},
        {"across all", D(2025, 1, 1), D(2025, 12, 31)},
    };
    for (const TWindow& w : windows)
        for (int32_t person : {0, nowak, kowal}) {
            const std::vector<int32_t> expected = inWindow(person, w.From, w.To);
            EXPECT_EQ(Ids(person, w.From, w.To), expected) << w.Name << ", person " << person;
            // A time of day on the bounds changes nothing.
            EXPECT_EQ(Ids(person, w.From == 0 ? 0 : w.From + 0.6, w.To == 0 ? 0 : w.To + 0.3), expected)
                << w.Name << " with times, person " << person;
        }
    EXPECT_EQ(inWindow(0, D(2025, 1, 1), D(2025, 2, 24)), std::vector<int32_t>{});
    EXPECT_EQ(inWindow(0, D(2025, 4, 8), D(2025, 4, 8)).size(), 1u);
}

// Absences whose days other programs stored in any form SQLite holds: a window gives the rows of the whole
// list that share a day with it, for the company and for the person.
TEST_F(PayrollAbsenceRead, AWindowGivesTheWholeListsRowsInEveryStoredForm) {
    const int32_t nowak = AddNamedPerson("Nowak", "Jan");
    const TDate base = D(2025, 3, 10);
    const int periods[][2] = {{-5, -3}, {-4, -1}, {-2, 0}, {0, 0}, {-1, 1}, {0, 2}, {1, 4}, {3, 5}};
    // Each form for both days, and every pair the table's check of the order lets in (a number sorts before
    // a text, so a start that is a number may end on a text, never the other way round).
    for (const DateForms::TStoredDateForm& start : DateForms::StoredDateForms())
        for (const DateForms::TStoredDateForm& end : DateForms::StoredDateForms()) {
            const bool numberBeforeText = start.Literal(base)[0] != '\'' && end.Literal(base)[0] == '\'';
            if (&start != &end && !numberBeforeText) continue;
            for (const auto& period : periods)
                Exec(
                    Format("INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, "
                           "wersja) "
                           "VALUES (1, %d, 1, %s, %s, 0)",
                           nowak, start.Literal(base + period[0]), end.Literal(base + period[1])));
        }
    for (int32_t person : {0, nowak}) {
        const std::vector<TAbsence> all = Payroll->GetAbsences(1, person, 0, 0);
        for (int first = -6; first <= 6; ++first)
            for (int last = first; last <= 6; ++last) {
                const TDate from = base + first, to = base + last;
                std::vector<int32_t> expected;
                for (const TAbsence& a : all)
                    if (a.DateTo >= from && a.DateFrom <= to) expected.push_back(a.Id);
                EXPECT_EQ(Ids(person, from, to), expected) << first << ".." << last << ", person " << person;
            }
    }
}

// The list is in the order of the days as read, whatever form each is stored in (in SQL a number sorts below
// every text), with a window or without.
TEST_F(PayrollAbsenceRead, TheListIsInTheOrderOfItsDaysInEveryStoredForm) {
    const int32_t nowak = AddNamedPerson("Nowak", "Jan");
    const std::vector<DateForms::TStoredDateForm>& forms = DateForms::StoredDateForms();
    const TDate base = D(2025, 3, 10);
    for (size_t i = 0; i < forms.size(); ++i) {
        const TDate day = base + static_cast<int>(forms.size() - i) * 2;  // stored latest first
        Exec(
            Format("INSERT INTO nieobecnosc (id_firma, id_umowa_wykonawca, rodzaj, data_od, data_do, wersja) "
                   "VALUES (1, %d, 1, %s, %s, 0)",
                   nowak, forms[i].Literal(day), forms[i].Literal(day)));
    }
    for (const TDate from : {TDate(0), base}) {
        std::vector<TDate> days;
        for (const TAbsence& a : Payroll->GetAbsences(1, nowak, from, from == 0 ? 0 : base + 100))
            days.push_back(a.DateFrom);
        EXPECT_EQ(days.size(), forms.size());
        EXPECT_TRUE(std::is_sorted(days.begin(), days.end())) << "from " << from;
    }
}
