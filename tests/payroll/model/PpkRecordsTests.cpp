/*
 * Checks the stored PPK records. It covers the integer codes of the file format and income moment,
 * and the normalising of settings and member entries. It also covers the choice of the settings in
 * force and of a person's latest entry, the four-yearly re-enrolment and enrolment deadlines, the
 * age test, and validation that reports only the first failing field. Records are built with the
 * local Settings and Member helpers and added through AddPpkSettings and AddPpkMember, so every
 * lookup sees the lists as those functions keep them.
 */
#include "payroll/model/uPayrollPpk.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Dates are whole day numbers from EncodeDate, so a fraction such as 0.5 added below is a time of
// day within the same date.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
// Percentages are held as Money, so 2 means two percent.
Money Pct(double value) {
    return Money::FromDouble(value);
}

TPpkSettings Settings(int id, TDate validFrom, std::string institution) {
    TPpkSettings s;
    s.Id = id;
    s.CompanyId = 1;
    s.ValidFrom = validFrom;
    s.Institution = std::move(institution);
    return s;
}

TPpkMember Member(int id, int personId, TDate from, TDate resigned = 0) {
    TPpkMember m;
    m.Id = id;
    m.CompanyId = 1;
    m.PersonId = personId;
    m.DateFrom = from;
    m.ResignDate = resigned;
    // Every entry pays the basic employee rate of 2% unless a case changes it.
    m.EmployeeBasic = Pct(2);
    return m;
}

TEST(PpkCodes, StoredAsOrdinalPlusOneAndDecodingNeverFails) {
    // A stored code is the enumerator's ordinal plus one, so the first enumerator is 1.
    EXPECT_EQ(PpkIncomeMomentCode(pimNextMonth), 1);
    EXPECT_EQ(PpkIncomeMomentCode(pimSameMonth), 2);
    EXPECT_EQ(PpkFileFormatCode(pffXml), 1);
    EXPECT_EQ(PpkFileFormatCode(pffCsv), 2);
    // Any code that is not a known value decodes to the first enumerator instead of failing. This
    // includes 0, negatives and 3 and above.
    for (int code : {0, 1, 3, 7, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(PpkFileFormatFromCode(code), pffXml);
        EXPECT_EQ(PpkIncomeMomentFromCode(code), pimNextMonth);
    }
    EXPECT_EQ(PpkFileFormatFromCode(2), pffCsv);
    EXPECT_EQ(PpkIncomeMomentFromCode(2), pimSameMonth);
}

TEST(PpkRecords, NormalizedTrimsCutsAndClears) {
    // The 0.6 time of day is dropped from ValidFrom. The institution is trimmed at both ends but
    // keeps its inner double space, while the account loses every space.
    TPpkSettings s = Settings(1, D(2026, 3, 1) + 0.6, "  Fundusz  PPK \t");
    s.Account = " 61 1090 1014 0000 0712 1981 2874 ";
    s.ContractNumber = " UZ/1 ";
    s.Notes = " uwagi ";
    const TPpkSettings n = s.Normalized();
    EXPECT_EQ(n.ValidFrom, D(2026, 3, 1));
    EXPECT_EQ(n.Institution, "Fundusz  PPK");
    EXPECT_EQ(n.Account, "61109010140000071219812874");
    EXPECT_EQ(n.ContractNumber, "UZ/1");
    EXPECT_EQ(n.Notes, "uwagi");

    TPpkMember m = Member(1, 5, D(2026, 3, 1) + 0.2, D(2026, 4, 2) + 0.9);
    m.Notes = "\t notatka ";
    m.EmployerExtra = Pct(1);
    // Without EmployerExtraOwn the entry's own employer rate is cleared to zero. Setting the flag
    // keeps the 1%.
    TPpkMember nm = m.Normalized();
    EXPECT_EQ(nm.DateFrom, D(2026, 3, 1));
    EXPECT_EQ(nm.ResignDate, D(2026, 4, 2));
    EXPECT_EQ(nm.Notes, "notatka");
    EXPECT_EQ(nm.EmployerExtra, Money());
    m.EmployerExtraOwn = true;
    EXPECT_EQ(m.Normalized().EmployerExtra, Pct(1));
}

TEST(PpkRecords, ResignedFromStartWhenTheEntryBeginsInOrAfterTheResignationMonth) {
    // An entry without a resignation date never counts as resigned from its start. With a
    // resignation date, it does when DateFrom falls in the resignation month or later, so a start
    // on 28 February before a 20 March resignation does not.
    EXPECT_FALSE(Member(1, 5, D(2026, 3, 1)).ResignedFromStart());
    EXPECT_TRUE(Member(1, 5, D(2026, 3, 1), D(2026, 3, 20)).ResignedFromStart());
    EXPECT_TRUE(Member(1, 5, D(2026, 3, 20), D(2026, 3, 20)).ResignedFromStart());
    EXPECT_FALSE(Member(1, 5, D(2026, 2, 28), D(2026, 3, 20)).ResignedFromStart());
}

TEST(PpkRecords, SettingsInForceAndTheLatestEntryOfAPerson) {
    std::vector<TPpkSettings> settings;
    // Id 4 and Id 2 share a day once the 0.5 time of day is ignored. Id 7 is added last although
    // it is the oldest.
    AddPpkSettings(settings, Settings(4, D(2026, 3, 1), "B"));
    AddPpkSettings(settings, Settings(2, D(2026, 3, 1) + 0.5, "A"));
    AddPpkSettings(settings, Settings(9, D(2026, 6, 1), "C"));
    AddPpkSettings(settings, Settings(7, D(2025, 1, 1), "Z"));
    // The result is the position of the Id in the list, or -1 when no record has it.
    EXPECT_EQ(IndexOfPpkSettings(settings, 2), 1);
    EXPECT_EQ(IndexOfPpkSettings(settings, 3), -1);
    EXPECT_EQ(PpkSettingsOn(settings, D(2026, 3, 1)).Id, 4);  // the same day: the higher Id
    // Late on 31 May the 1 March settings still apply. B (Id 4) wins over A although A was added
    // with a later time, so the time of day is ignored and the higher Id breaks the tie.
    EXPECT_EQ(PpkSettingsOn(settings, D(2026, 5, 31) + 0.9).Institution, "B");
    EXPECT_EQ(PpkSettingsOn(settings, D(2026, 6, 1)).Id, 9);
    EXPECT_EQ(PpkSettingsOn(settings, D(2025, 6, 1)).Id, 7);
    // Before the oldest ValidFrom no settings are in force, and an empty record comes back.
    const TPpkSettings none = PpkSettingsOn(settings, D(2024, 12, 31));
    EXPECT_EQ(none.Id, 0);
    EXPECT_EQ(none.ValidFrom, 0);
    EXPECT_TRUE(none.Institution.empty());

    std::vector<TPpkMember> members;
    // Person 5 has entries from 1 January, two from 1 April (Ids 2 and 6) and one from 1
    // September. Person 6 has one entry.
    AddPpkMember(members, Member(3, 5, D(2026, 1, 1)));
    AddPpkMember(members, Member(8, 6, D(2026, 1, 1)));
    AddPpkMember(members, Member(2, 5, D(2026, 4, 1)));
    AddPpkMember(members, Member(6, 5, D(2026, 4, 1)));
    AddPpkMember(members, Member(1, 5, D(2026, 9, 1)));
    EXPECT_EQ(PpkMemberCount(members), 5);
    const auto ofFive = PpkMembersOfPerson(members, 5);
    ASSERT_EQ(ofFive.size(), 4u);
    EXPECT_EQ(ofFive[1].Id, 2);
    TPpkMember found;
    // The latest entry whose DateFrom is on or before the day is taken, and on 31 March that is Id
    // 3.
    EXPECT_TRUE(LatestPpkMember(members, 5, D(2026, 3, 31), found));
    EXPECT_EQ(found.Id, 3);
    // Two entries start on 1 April, and the higher Id 6 wins. The 0.3 time of the query makes no
    // difference.
    EXPECT_TRUE(LatestPpkMember(members, 5, D(2026, 4, 1) + 0.3, found));
    EXPECT_EQ(found.Id, 6);
    // Before the first entry the lookup fails and resets found to an empty record.
    EXPECT_FALSE(LatestPpkMember(members, 5, D(2025, 12, 31), found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_EQ(found.EmployeeBasic, Money());
    EXPECT_FALSE(LatestPpkMember(members, 7, D(2026, 12, 31), found));
}

TEST(PpkRecords, ReenrolmentAndEnrolmentDates) {
    // Re-enrolment falls on 1 April every four years (2023, 2027, 2031, 2035), and the information
    // is due by the last day of February before it. The next date is the first one whose deadline
    // has not yet passed. So 28 February 2027 still gives 2027, while 1 March 2027 moves on to
    // 2031.
    struct Case {
        TDate day, reenrolment, informBy;
    } cases[] = {{D(2023, 5, 15), D(2027, 4, 1), D(2027, 2, 28)},
                 {D(2027, 3, 1), D(2031, 4, 1), D(2031, 2, 28)},
                 {D(2027, 2, 28), D(2027, 4, 1), D(2027, 2, 28)},
                 {D(2020, 1, 1), D(2023, 4, 1), D(2023, 2, 28)},
                 {D(2031, 3, 2), D(2035, 4, 1), D(2035, 2, 28)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(DateText(c.day));
        EXPECT_EQ(NextReenrolmentDate(c.day + 0.5), c.reenrolment);
        EXPECT_EQ(ReenrolmentInfoDeadline(c.reenrolment), c.informBy);
    }
    // 2032 is a leap year, so the deadline is 29 February.
    EXPECT_EQ(ReenrolmentInfoDeadline(D(2032, 4, 1)), D(2032, 2, 29));
    // The enrolment deadline is the 10th of the next month, which crosses into the next year after
    // December. The 0.5 time of day is ignored.
    EXPECT_EQ(PpkEnrolmentDeadline(D(2026, 5, 31)), D(2026, 6, 10));
    EXPECT_EQ(PpkEnrolmentDeadline(D(2026, 12, 1) + 0.5), D(2027, 1, 10));

    // The age counts as reached on the birthday itself and not a day earlier. A zero birth date
    // never reaches it.
    EXPECT_TRUE(AgeReached(D(1971, 4, 1), D(2026, 4, 1), 55));
    EXPECT_FALSE(AgeReached(D(1971, 4, 2), D(2026, 4, 1), 55));
    EXPECT_FALSE(AgeReached(0, D(2026, 4, 1), 55));
    // Born on 29 February: the age is reached on 28 February of a common year.
    EXPECT_TRUE(AgeReached(D(1972, 2, 29), D(2027, 2, 28), 55));
    EXPECT_FALSE(AgeReached(D(1972, 2, 29), D(2027, 2, 27), 55));
}

// Each case changes one field of a valid record, or two in the last case, and expects the field
// and message of the first failing check. An empty message means Valid.
TEST(PpkValidation, SettingsFirstFailureWins) {
    const std::string okAccount = "61 1090 1014 0000 0712 1981 2874";
    struct Case {
        const char* name;
        std::function<void(TPpkSettings&)> change;
        TPayrollField field;
        const char* message;
    } cases[] = {
        {"valid", [](TPpkSettings&) {}, pfNone, ""},
        {"no day", [](TPpkSettings& s) { s.ValidFrom = 0; }, pfValidFrom,
         "Podaj dzień, od którego obowiązują ustawienia (umowa o zarządzanie PPK albo jej zmiana)."},
        {"no institution", [](TPpkSettings& s) { s.Institution = "  "; }, pfInstitution,
         "Podaj instytucję finansową (umowa o zarządzanie PPK)."},
        {"institution of 200 characters",
         [](TPpkSettings& s) { s.Institution = std::string(199, 'a') + "ą"; }, pfNone, ""},
        {"institution of 201 characters",
         [](TPpkSettings& s) { s.Institution = std::string(200, 'a') + "ą"; }, pfInstitution,
         "Instytucja finansowa - najwyżej 200 znaków."},
        {"account with a wrong check", [](TPpkSettings& s) { s.Account = "62109010140000071219812874"; },
         pfAccount, "Rachunek do wpłat: 26 cyfr (NRB) z poprawną liczbą kontrolną."},
        {"no account", [](TPpkSettings& s) { s.Account = " "; }, pfNone, ""},
        {"agreement number of 51 characters",
         [](TPpkSettings& s) { s.ContractNumber = std::string(51, '1'); }, pfNone,
         "Numer umowy o zarządzanie PPK - najwyżej 50 znaków."},
        {"employer rate 2.5", [](TPpkSettings& s) { s.EmployerExtra = Pct(2.5); }, pfNone, ""},
        {"employer rate 2.51", [](TPpkSettings& s) { s.EmployerExtra = Pct(2.51); }, pfPpkRate,
         "Wpłata dodatkowa pracodawcy: 0-2,5% wynagrodzenia (art. 26 ust. 2 ustawy o PPK)."},
        {"employer rate below 0", [](TPpkSettings& s) { s.EmployerExtra = Pct(-0.01); }, pfPpkRate,
         "Wpłata dodatkowa pracodawcy: 0-2,5% wynagrodzenia (art. 26 ust. 2 ustawy o PPK)."},
        {"notes of 501 characters", [](TPpkSettings& s) { s.Notes = std::string(501, 'x'); }, pfNone,
         "Uwagi - najwyżej 500 znaków."},
        {"the first failure wins",
         [](TPpkSettings& s) { s.Institution.clear(), s.Notes = std::string(501, 'x'); }, pfInstitution,
         "Podaj instytucję finansową (umowa o zarządzanie PPK)."},
    };
    // Lengths count characters, not bytes: 199 letters a plus the two-byte ą make 200 characters
    // and pass, while one more a fails. The account needs a correct NRB check, so changing 61 to
    // 62 fails, but a blank account is allowed. The employer rate may run from 0 to 2.5 inclusive.
    // The institution is checked before the notes, so the last case reports only the institution.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a record with a day, an institution and a valid account, so only
        // the change under test can fail.
        TPpkSettings s = Settings(0, D(2026, 3, 1), "Fundusz");
        s.Account = okAccount;
        c.change(s);
        const auto r = ValidatePpkSettings(s);
        // Valid is true exactly when no message is expected.
        EXPECT_EQ(r.Valid, std::string(c.message).empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

// The basic rate must be 2 or between 0.5 and 2, so 0.4 and 2.5 fail, and the extra employee rate
// runs from 0 to 2. A resignation on DateFrom's day passes even with a later time, but an earlier
// day fails. An employer rate of 2.6 fails only when EmployerExtraOwn is set, because without the
// flag it is cleared before the check.
TEST(PpkValidation, MemberFirstFailureWins) {
    const char* basic =
        "Wpłata podstawowa pracownika: 2% albo obniżona 0,5-2% (art. 27 ust. 1-2 ustawy o PPK).";
    const char* employer = "Wpłata dodatkowa pracodawcy: 0-2,5% (art. 26 ust. 2 ustawy o PPK).";
    struct Case {
        const char* name;
        std::function<void(TPpkMember&)> change;
        TPayrollField field;
        const char* message;
    } cases[] = {
        {"valid", [](TPpkMember&) {}, pfNone, ""},
        {"no person", [](TPpkMember& m) { m.PersonId = 0; }, pfPerson, "Wybierz pracownika."},
        {"no day", [](TPpkMember& m) { m.DateFrom = 0; }, pfDateFrom,
         "Podaj dzień od (umowa o prowadzenie PPK, wznowienie wpłat albo zmiana wysokości wpłat; deklaracja "
         "przed "
         "zapisem - dzień deklaracji)."},
        {"resignation before the day", [](TPpkMember& m) { m.ResignDate = D(2026, 2, 28); }, pfDateTo,
         "Deklaracja rezygnacji nie może być wcześniejsza niż dzień od (deklaracja przed zapisem - wpis z "
         "dniem od "
         "równym dniu deklaracji)."},
        {"resignation on the day", [](TPpkMember& m) { m.ResignDate = D(2026, 3, 1) + 0.1; }, pfNone, ""},
        {"basic 0.4", [](TPpkMember& m) { m.EmployeeBasic = Pct(0.4); }, pfPpkRate, basic},
        {"basic 0.5", [](TPpkMember& m) { m.EmployeeBasic = Pct(0.5); }, pfNone, ""},
        {"basic 2.5", [](TPpkMember& m) { m.EmployeeBasic = Pct(2.5); }, pfPpkRate, basic},
        {"extra 2", [](TPpkMember& m) { m.EmployeeExtra = Pct(2); }, pfNone, ""},
        {"extra 2.1", [](TPpkMember& m) { m.EmployeeExtra = Pct(2.1); }, pfPpkRate,
         "Wpłata dodatkowa pracownika: 0-2% (art. 27 ust. 3 ustawy o PPK)."},
        {"own employer rate 2.5",
         [](TPpkMember& m) { m.EmployerExtraOwn = true, m.EmployerExtra = Pct(2.5); }, pfNone, ""},
        {"own employer rate 2.6",
         [](TPpkMember& m) { m.EmployerExtraOwn = true, m.EmployerExtra = Pct(2.6); }, pfPpkRate, employer},
        {"employer rate 2.6 not own: cleared", [](TPpkMember& m) { m.EmployerExtra = Pct(2.6); }, pfNone, ""},
        {"notes of 501 characters", [](TPpkMember& m) { m.Notes = std::string(501, 'x'); }, pfNone,
         "Uwagi - najwyżej 500 znaków."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a valid entry for person 5 from 1 March 2026 with the 2% basic
        // rate set by Member.
        TPpkMember m = Member(0, 5, D(2026, 3, 1));
        c.change(m);
        const auto r = ValidatePpkMember(m);
        EXPECT_EQ(r.Valid, std::string(c.message).empty());
        EXPECT_EQ(r.Field, c.field);
        EXPECT_EQ(r.Message, c.message);
    }
}

}  // namespace
