// Fund benefits as pay components of recalculated payroll items, on a seeded SQLite database with the
// built-in indicators: the component of each form, the split of exempt benefits at what a previous program
// and the person's earlier items of the year left of the yearly limit, which item a grant lands on, and the
// warning of a negative net pay.
#include <gmock/gmock.h>

#include "SocialFundStoreDb.h"
#include "core/Text.h"
#include "payroll/benefits/uSocialBenefitPayroll.h"
#include "payroll/benefits/uSocialFundRepository.h"
#include "payroll/repository/PayrollRatesDb.h"

namespace {

class SocialBenefitPayComponents : public PayrollRatesDb {
protected:
    void SetUp() override {
        // The fund migrations are registered before the base SetUp prepares the database.
        RegisterSocialFundMigrationsOnce();
        PayrollRatesDb::SetUp();
        // Only the middle builder slot is filled. TearDown registers an empty set again, so
        // recalculations in other tests do not run this builder.
        TPayrollRepository::RegisterGrantBuilders({nullptr, SocialBenefitComponentsForItem, nullptr});
        Kowalski = Person(1, "Kowalski");
        Contract = EmploymentContract(Kowalski, {D(2024, 1, 1)});
    }
    void TearDown() override {
        TPayrollRepository::RegisterGrantBuilders({});
        PayrollRatesDb::TearDown();
    }

    // Inserts a 2025 list of company 1 with the given pay date. State 1 is used for open lists;
    // state 2 is passed for May, whose list must keep its stored components.
    int List(const std::string& number, int month, TDate paid, int state = 1) {
        Exec(
            Format("INSERT INTO lista_plac (id_firma, numer, rok, miesiac, data_wyplaty, stan) VALUES (1, "
                   "'%s', 2025, "
                   "%d, %s, %d)",
                   number, month, Sql(paid), state));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // The item covers the whole month at a full-time rate of 1/1, and takes the person from the
    // contract row.
    int ItemOn(int list, int contract, int month) {
        Exec(Format(
            "INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, okres_od, "
            "okres_do, etat_licznik, etat_mianownik) SELECT %d, id, id_umowa_wykonawca, %s, %s, 1, 1 FROM "
            "umowa_o_prace WHERE id = %d",
            list, Sql(D(2025, month, 1)), Sql(EndOfTheMonth(D(2025, month, 1))), contract));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    // A grant of a type of that name in the form (stored code), on the list (0: unbound, of the pay month).
    int GrantRow(const std::string& type, const char* amount, int list, int month = 6,
                 TSocialBenefitForm form = sbfCash) {
        // Every call adds a new type, so each grant has its own type and name. The form is stored
        // through its code.
        Exec(Format("INSERT INTO zfss_rodzaj (id_firma, nazwa, wersja) VALUES (1, '%s', 0)", type));
        const int typeId = int(Scalar("SELECT last_insert_rowid()"));
        Exec(Format(
            "INSERT INTO zfss_swiadczenie (id_firma, id_zfss_rodzaj, id_umowa_wykonawca, forma, kwota, "
            "data_przyznania, rok_wyplaty, miesiac_wyplaty, id_lista_plac, wersja) VALUES (1, %d, %d, %d, "
            "%s, "
            "'2025-01-10 00:00:00', 2025, %d, %d, 0)",
            typeId, Kowalski, SocialBenefitFormCode(form), std::string(amount), month, list));
        return int(Scalar("SELECT last_insert_rowid()"));
    }
    void Previous(const char* amount, int year = 2025) {
        Exec("DELETE FROM zfss_poprzedni_program");
        Exec(
            Format("INSERT INTO zfss_poprzedni_program (id_firma, id_umowa_wykonawca, rok, kwota, wersja) "
                   "VALUES (1, %d, %d, %s, 0)",
                   Kowalski, year, std::string(amount)));
    }
    // The item's fund components as "nazwa|kwota|zfss_zwolnienie|bez_wyplaty|zus|pit|rodzaj|id_zrodla", in
    // their stored order.
    std::vector<std::string> Fund(int item) {
        std::vector<std::string> rows;
        TUniQuery q(&Db);
        // Only components of kind 17 are read, the kind every expected row ends with. The %% keeps
        // printf's format out of Format.
        q.SetSQL(Format(
            "SELECT nazwa || '|' || printf('%%.2f', kwota) || '|' || zfss_zwolnienie || '|' || bez_wyplaty "
            "|| '|' || zus || '|' || pit || '|' || rodzaj || '|' || id_zrodla FROM lista_plac_skladnik "
            "WHERE id_lista_plac_pozycja = %d AND rodzaj = 17 ORDER BY kolejnosc, id",
            item));
        for (q.Open(); !q.Eof(); q.Next()) rows.push_back(q.Fields(0).AsString());
        return rows;
    }
    std::vector<std::string> Recalculated(int item) {
        // Recalculates all of Kowalski's items and then reads back just the one asked for.
        Reads->RecalculatePerson(Kowalski, 0, true);
        return Fund(item);
    }

    int Kowalski = 0;
    int Contract = 0;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(SocialBenefitPayComponents, ExemptBenefitsAreSplitAtWhatThePreviousProgramLeftOfTheLimit) {
    const int june = List("6/2025", 6, D(2025, 6, 30));
    const int item = ItemOn(june, Contract, 6);
    const int wczasy = GrantRow("Wczasy", "300", june);
    const int paczka = GrantRow("Paczka", "250", june);

    // No entry for the payment year: nothing is split, even above the limit.
    const int extra = GrantRow("Zapomoga", "600", june);
    // The previous-program entry is for 2024, so it does not apply to 2025 pay. The three grants
    // total 1150 and all stay exempt.
    Previous("600", 2024);
    EXPECT_THAT(Recalculated(item), ElementsAre(Format("Wczasy|300.00|1|0|0|1|17|%d", wczasy),
                                                Format("Paczka|250.00|1|0|0|1|17|%d", paczka),
                                                Format("Zapomoga|600.00|1|0|0|1|17|%d", extra)));
    Exec(Format("DELETE FROM zfss_swiadczenie WHERE id = %d", extra));

    // 600 used leaves 400 of the limit. Wczasy takes 300, so Paczka's 250 splits into 100 exempt
    // and 150 over the limit, with both parts keeping its source id.
    Previous("600");
    EXPECT_THAT(Recalculated(item),
                ElementsAre(Format("Wczasy|300.00|1|0|0|1|17|%d", wczasy),
                            Format("Paczka|100.00|1|0|0|1|17|%d", paczka),
                            Format("Paczka - ponad limit zwolnienia z PIT|150.00|0|0|0|1|17|%d", paczka)));
    // What fits exactly stays whole; everything after it is over the limit.
    Previous("700");
    // 700 used leaves 300: Wczasy uses it exactly, so Paczka is wholly over the limit.
    EXPECT_THAT(Recalculated(item),
                ElementsAre(Format("Wczasy|300.00|1|0|0|1|17|%d", wczasy),
                            Format("Paczka - ponad limit zwolnienia z PIT|250.00|0|0|0|1|17|%d", paczka)));
    // The whole limit used: no exempt part of 0.00.
    Previous("1000");
    // 1000 used leaves nothing, so both grants are wholly over the limit.
    EXPECT_THAT(Recalculated(item),
                ElementsAre(Format("Wczasy - ponad limit zwolnienia z PIT|300.00|0|0|0|1|17|%d", wczasy),
                            Format("Paczka - ponad limit zwolnienia z PIT|250.00|0|0|0|1|17|%d", paczka)));
}

TEST_F(SocialBenefitPayComponents, EarlierItemsOfThePaymentYearCountAtTheirGrantsWholeAmounts) {
    const int may = List("5/2025", 5, D(2025, 5, 30), 2);
    const int june = List("6/2025", 6, D(2025, 6, 30));
    const int mayItem = ItemOn(may, Contract, 5);
    const int item = ItemOn(june, Contract, 6);
    // May's counted grants are 150 + 50 = 200, bound or unbound alike; the 900 voucher adds
    // nothing.
    GrantRow("Bon", "900", may, 5, sbfVoucher);  // a voucher never counts
    GrantRow("Zapomoga", "150", 0, 5);           // unbound: settled by May's main item
    GrantRow("Paczka", "50", may, 5);
    const int wczasy = GrantRow("Wczasy", "300", june);
    Previous("600");

    // 1000.00 - 600.00 - 200.00 of May leaves 200.00 for June.
    EXPECT_THAT(Recalculated(item),
                ElementsAre(Format("Wczasy|200.00|1|0|0|1|17|%d", wczasy),
                            Format("Wczasy - ponad limit zwolnienia z PIT|100.00|0|0|0|1|17|%d", wczasy)));
    // May's list in state 2 gets no fund components on recalculation, yet its grants still count
    // at their full amounts in June's limit.
    EXPECT_THAT(Fund(mayItem), IsEmpty());  // an approved list keeps what it stored
}

TEST_F(SocialBenefitPayComponents, EachFormGivesItsComponent) {
    const int june = List("6/2025", 6, D(2025, 6, 30));
    const int item = ItemOn(june, Contract, 6);
    const int inKind = GrantRow("Paczka świąteczna", "300", june, 6, sbfInKind);
    // 120.005 is stored, and the component comes out at 120.01.
    const int transfer = GrantRow("Dopłata", "120.005", june, 6, sbfFundTransfer);
    const int voucher = GrantRow("Karta", "200", june, 6, sbfVoucher);
    // A blank type name is replaced by the default benefit name.
    const int unnamed = GrantRow("  ", "100", june);
    // An amount of 0.004 produces no component at all.
    GrantRow("Zero", "0.004", june);
    Previous("1000");  // the voucher is never split, the others wholly over the limit

    // The form shows in brackets in the name. In-kind, transfer and voucher grants are marked as
    // not paid out, and the voucher is never exempt.
    EXPECT_THAT(
        Recalculated(item),
        ElementsAre(
            Format("Paczka świąteczna (rzeczowe - bez wypłaty) - ponad limit zwolnienia z "
                   "PIT|300.00|0|1|0|1|17|%d",
                   inKind),
            Format("Dopłata (pieniężne - przelewem z rachunku funduszu - bez wypłaty) - ponad limit "
                   "zwolnienia z PIT|120.01|0|1|0|1|17|%d",
                   transfer),
            Format("Karta (bon / karta podarunkowa - bez wypłaty)|200.00|0|1|0|1|17|%d", voucher),
            Format("Świadczenie z ZFŚS - ponad limit zwolnienia z PIT|100.00|0|0|0|1|17|%d", unnamed)));
    // With no previous-program row the non-voucher grants total 300 + 120.01 + 100 = 520.01, which
    // is within the limit, so all of them are exempt.
    Exec("DELETE FROM zfss_poprzedni_program");
    EXPECT_THAT(
        Recalculated(item),
        ElementsAre(
            Format("Paczka świąteczna (rzeczowe - bez wypłaty)|300.00|1|1|0|1|17|%d", inKind),
            Format("Dopłata (pieniężne - przelewem z rachunku funduszu - bez wypłaty)|120.01|1|1|0|1|17|%d",
                   transfer),
            Format("Karta (bon / karta podarunkowa - bez wypłaty)|200.00|0|1|0|1|17|%d", voucher),
            Format("Świadczenie z ZFŚS|100.00|1|0|0|1|17|%d", unnamed)));
}

TEST_F(SocialBenefitPayComponents, UnboundGrantsLandOnlyOnTheMainItemOfTheGrantContract) {
    // A second, later contract of the person in force in June too: it is not the grant contract.
    const int second = EmploymentContract(Kowalski, {D(2025, 1, 1)});
    const int june = List("6/2025", 6, D(2025, 6, 30));
    const int later = List("6/2025/2", 6, D(2025, 7, 5));
    const int main = ItemOn(june, Contract, 6);
    const int secondItem = ItemOn(june, second, 6);
    const int laterItem = ItemOn(later, Contract, 6);
    const int unbound = GrantRow("Wczasy", "300", 0);
    const int gone = GrantRow("Paczka", "250", 999);  // its list no longer exists
    const int bound = GrantRow("Bilety", "80", later);

    // The June item of the grant's contract takes both the unbound grant and the one whose list is
    // gone.
    EXPECT_THAT(Recalculated(main), ElementsAre(Format("Wczasy|300.00|1|0|0|1|17|%d", unbound),
                                                Format("Paczka|250.00|1|0|0|1|17|%d", gone)));
    // The other contract's item in the same month gets nothing.
    EXPECT_THAT(Fund(secondItem), IsEmpty());
    // The bound grant lands only on the item of its own list.
    EXPECT_THAT(Fund(laterItem), ElementsAre(Format("Bilety|80.00|1|0|0|1|17|%d", bound)));
}

TEST(SocialBenefitSplit, OverLimitNamesAreCutAndOtherComponentsKeepTheirPlaces) {
    TPayComponent bonus = TPayComponent::Make(pckBonusGrant, Money::Parse("500"));
    TSocialBenefitGrant grant;
    grant.Id = 7;
    grant.Amount = Money::Parse("400");
    // 60 + 6 + 40 = 106 UTF-16 units; the component name is cut to 100.
    grant.TypeName = std::string(60, 'a') + "źdźbło" + std::string(40, 'b');  // 106 units
    const TPayComponent long_ = SocialBenefitComponent(grant);
    EXPECT_EQ(Utf16Length(long_.Name), 100);
    grant.Form = sbfVoucher;
    const TPayComponent voucher = SocialBenefitComponent(grant);

    const std::vector<TPayComponent> split =
        SplitAboveExemptionLimit({bonus, long_, voucher}, Money::Parse("250.004"));
    ASSERT_EQ(split.size(), 4u);
    EXPECT_EQ(split[0].Kind, pckBonusGrant);
    EXPECT_EQ(split[1].Amount, Money::Parse("250"));
    EXPECT_TRUE(split[1].SocialExempt);
    EXPECT_EQ(split[2].Amount, Money::Parse("150"));
    EXPECT_FALSE(split[2].SocialExempt);
    // The 31-unit over-limit suffix leaves 69 units of the name: 60 a, "źdźbło" and 3 b, which
    // gives 100 units.
    EXPECT_EQ(split[2].Name, std::string(60, 'a') + "źdźbło" + "bbb - ponad limit zwolnienia z PIT");
    EXPECT_EQ(Utf16Length(split[2].Name), 100);
    EXPECT_EQ(split[2].SourceId, 7);
    EXPECT_EQ(split[3].Name, voucher.Name);
    // A negative limit counts as none left.
    EXPECT_FALSE(SplitAboveExemptionLimit({long_}, Money::Parse("-5")).front().SocialExempt);
}

TEST(SocialBenefitWarnings, NegativeNetPayNamesWhatIsNotPaidOut) {
    TPayrollItem item;
    item.Net = Money::Parse("-120");
    // A benefit component marked as not paid out.
    TPayComponent inKind = TPayComponent::Make(pckSocialBenefit, Money::Parse("300"));
    inKind.NoPayout = true;
    // With no components, only the short warning about the negative net pay is given.
    EXPECT_EQ(
        SocialBenefitItemWarnings(item),
        std::vector<std::string>{"Kwota do wypłaty jest ujemna (-120,00 zł) - sprawdź składniki pozycji."});
    // The 300 of the no-payout benefit is named in the longer warning; the 50 basic component is
    // not counted.
    item.Components = {inKind, TPayComponent::Make(pckBasic, Money::Parse("50"))};
    EXPECT_EQ(SocialBenefitItemWarnings(item),
              std::vector<std::string>{
                  "Kwota do wypłaty jest ujemna (-120,00 zł): świadczenia bez wypłaty (przelew z rachunku "
                  "funduszu, "
                  "rzeczowe, bon) - 300,00 zł - są przychodem pracownika, a zaliczkę na podatek od nich "
                  "pobiera się z "
                  "wynagrodzenia, które jej nie pokrywa. Rozlicz świadczenie na liście z wyższym "
                  "wynagrodzeniem, zmień "
                  "formę na wypłatę z wynagrodzeniem albo uzgodnij z pracownikiem wpłatę brakującej kwoty."});
    item.Net = Money();
    // A net pay of zero gives no warning.
    EXPECT_TRUE(SocialBenefitItemWarnings(item).empty());
}

}  // namespace
