// Reading PPK settings and member entries (their stored codes read leniently, the member list in name
// order) and the PPK rates of a person on a day.
#include "PayrollReadDb.h"

namespace {

// Writes PPK rows straight into the tables, so each test checks only how the repository reads what
// is stored.
class PayrollPpkRead : public PayrollReadDb {
protected:
    // Desktop programs may have stored codes the checks of this schema refuse.
    void AllowAnyCode() { Exec("PRAGMA ignore_check_constraints = ON"); }
    // Format fills plik_format from AFormat, pracodawca_dodatkowa from AExtra and
    // przychod_pracodawcy from AMoment. AExtra goes in unquoted, so it must be a numeric literal.
    // Returns the new row id.
    int32_t AddSettings(int32_t ACompany, TDate AFrom, int32_t AFormat = 1, int32_t AMoment = 1,
                        const char* AExtra = "0") {
        Exec(
            Format("INSERT INTO ppk_ustawienia (id_firma, obowiazuje_od, instytucja, rachunek, numer_umowy, "
                   "plik_format, pracodawca_dodatkowa, przychod_pracodawcy, uwagi, utworzyl, wersja) VALUES "
                   "(%d, %s, "
                   "'TFI Alfa', '12345678901234567890123456', 'UZ/1', %d, %s, %d, 'n', 'anna', 2)",
                   ACompany, Sql(AFrom), AFormat, AExtra, AMoment));
        return LastId();
    }
    // Every entry gets the same rates: employee basic 2, employee extra 0.5 and employer extra
    // 1.25. AOwn fills pracodawca_indywidualna, and AResign 0 stores NULL through Sql.
    int32_t AddMember(int32_t APerson, TDate AFrom, int32_t AOwn = 0, TDate AResign = 0,
                      int32_t ACompany = 1) {
        Exec(Format(
            "INSERT INTO ppk_uczestnik (id_firma, id_umowa_wykonawca, data_od, data_rezygnacji, "
            "wplata_podstawowa, wplata_dodatkowa, pracodawca_indywidualna, pracodawca_dodatkowa, wersja) "
            "VALUES (%d, %d, %s, %s, 2, 0.5, %d, 1.25, 1)",
            ACompany, APerson, Sql(AFrom), Sql(AResign), AOwn));
        return LastId();
    }
};

}  // namespace

TEST_F(PayrollPpkRead, SettingsByDayWithUnknownCodesReadAsDefaults) {
    // Without this the schema checks would refuse codes 7, 0 and 2 used below.
    AllowAnyCode();
    // Inserted before the earlier entry, so the order checked below has to come from the
    // valid-from day and not from insertion order.
    const int32_t later = AddSettings(1, D(2025, 1, 1), 2, 2, "0.5");
    const int32_t first = AddSettings(1, D(2024, 1, 1), 7, 0);
    // A row of company 2, which must not show up in company 1's list.
    AddSettings(2, D(2020, 1, 1));

    const std::vector<TPpkSettings> settings = Payroll->GetPpkSettings(1);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0].Id, first);
    EXPECT_EQ(settings[0].FileFormat, pffXml);          // 7
    EXPECT_EQ(settings[0].IncomeMoment, pimNextMonth);  // 0
    EXPECT_EQ(settings[1].Id, later);
    EXPECT_EQ(settings[1].FileFormat, pffCsv);
    EXPECT_EQ(settings[1].IncomeMoment, pimSameMonth);
    EXPECT_EQ(settings[1].ValidFrom, D(2025, 1, 1));
    EXPECT_EQ(settings[1].CompanyId, 1);
    EXPECT_EQ(settings[1].Institution, "TFI Alfa");
    EXPECT_EQ(settings[1].Account, "12345678901234567890123456");
    EXPECT_EQ(settings[1].ContractNumber, "UZ/1");
    EXPECT_EQ(settings[1].EmployerExtra, Money::Parse("0.5"));
    EXPECT_EQ(settings[1].Notes, "n");
    EXPECT_EQ(settings[1].CreatedBy, "anna");
    EXPECT_EQ(settings[1].Version, 2);
}

TEST_F(PayrollPpkRead, MembersInNameOrderAndTheOwnRateFlagOnlyFromOne) {
    // Lets the own-rate flag be stored as 2, which the schema would refuse.
    AllowAnyCode();
    const int32_t zak = AddNamedPerson("Żak", "Olga");
    const int32_t adamski = AddNamedPerson("adamski", "Piotr");
    const int32_t nowak = AddNamedPerson("Nowak", "Jan");
    const int32_t obcy = AddNamedPerson("Obcy", "Adam", 2);
    const int32_t zakLater = AddMember(zak, D(2025, 2, 1));
    // Added after zakLater but expected before it, so one person's entries come in start-day
    // order.
    const int32_t zakFirst = AddMember(zak, D(2024, 2, 1), 0, D(2024, 12, 5));
    const int32_t nowakOwn = AddMember(nowak, D(2025, 1, 1), 1);
    const int32_t adamskiTwo = AddMember(adamski, D(2025, 1, 1), 2);
    AddMember(obcy, D(2025, 1, 1), 0, 0, 2);

    std::vector<int32_t> ids;
    // Person 0 lists the whole company. A nonzero person narrows the list to that person's
    // entries, as the calls below show.
    for (const TPpkMember& m : Payroll->GetPpkMembers(1, 0)) ids.push_back(m.Id);
    // Lower-case "adamski" comes first, so this is not plain byte order: in byte order "Nowak"
    // would come before it.
    EXPECT_EQ(ids, (std::vector<int32_t>{adamskiTwo, nowakOwn, zakFirst, zakLater}));

    const std::vector<TPpkMember> own = Payroll->GetPpkMembers(1, nowak);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(own[0].EmployerExtraOwn);
    EXPECT_EQ(own[0].EmployerExtra, Money::Parse("1.25"));
    EXPECT_EQ(own[0].EmployeeBasic, Money(2));
    EXPECT_EQ(own[0].EmployeeExtra, Money::Parse("0.5"));
    EXPECT_EQ(own[0].PersonName, "Nowak Jan");
    EXPECT_EQ(own[0].ResignDate, 0);
    // Only a stored 1 reads as true, so 2 reads as false here.
    EXPECT_FALSE(Payroll->GetPpkMembers(1, adamski)[0].EmployerExtraOwn);  // stored 2
    EXPECT_EQ(Payroll->GetPpkMembers(1, zak)[0].ResignDate, D(2024, 12, 5));
    EXPECT_TRUE(Payroll->GetPpkMembers(1, obcy).empty());  // entries of the company only
}

TEST_F(PayrollPpkRead, RatesOfAPersonComeFromTheEntriesAndSettingsOfThePersonsCompany) {
    // An unknown person gets inactive rates with every id and amount at zero.
    EXPECT_FALSE(Payroll->PpkRatesOn(999, D(2025, 3, 10)).Active);
    const TPpkRates unknown = Payroll->PpkRatesOn(999, D(2025, 3, 10));
    EXPECT_EQ(unknown.MemberId, 0);
    EXPECT_EQ(unknown.EmployeeBasic, Money());
    EXPECT_EQ(unknown.EmployerBasic, Money());

    const int32_t person = AddNamedPerson("Nowak", "Jan");
    const int32_t settings = AddSettings(1, D(2024, 1, 1), 1, 1, "0.5");
    const int32_t member = AddMember(person, D(2025, 1, 1));
    // This entry starts in 2024, but under company 2, so it must not make 2024-12-31 active.
    AddMember(person, D(2024, 1, 1), 0, 0, 2);  // an entry under another company does not count

    // This day is before the company-1 entry starts on 2025-01-01.
    EXPECT_FALSE(Payroll->PpkRatesOn(person, D(2024, 12, 31)).Active);
    const TPpkRates rates = Payroll->PpkRatesOn(person, D(2025, 3, 10));
    EXPECT_TRUE(rates.Active);
    EXPECT_EQ(rates.MemberId, member);
    EXPECT_EQ(rates.SettingsId, settings);
    EXPECT_EQ(rates.EmployeeBasic, Money(2));
    EXPECT_EQ(rates.EmployeeExtra, Money::Parse("0.5"));
    // Neither the settings row nor the member row inserted here holds 1.5.
    EXPECT_EQ(rates.EmployerBasic, Money::Parse("1.5"));
    // This equals the settings' 0.5 and not the member's 1.25, because the member's own-rate flag
    // is 0.
    EXPECT_EQ(rates.EmployerExtra, Money::Parse("0.5"));
}
