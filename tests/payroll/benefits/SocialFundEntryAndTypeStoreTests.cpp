// Fund entries (kept in their fund year) and benefit types with their thresholds in the social fund store.
#include <gmock/gmock.h>

#include "SocialFundStoreDb.h"

namespace {

// TEST_F cases call Fund, StoredYear, Exec, Text, Scalar and the grant helpers unqualified, so
// they come from SocialFundStoreDb. The helpers here add a transfer entry and an active voucher
// type for company 1.
class SocialFundEntriesAndTypes : public SocialFundStoreDb {
protected:
    static TSocialFundEntry Entry(int32_t year, TDate date, const std::string& amount) {
        TSocialFundEntry e;
        e.CompanyId = 1;
        e.Year = year;
        e.Kind = sfeTransfer;
        e.EntryDate = date;
        e.Amount = Money::Parse(amount);
        // Padded on purpose so tests can check that saving trims the description.
        e.Description = " przelew ";
        return e;
    }
    static TSocialBenefitType Type(const std::string& name) {
        TSocialBenefitType t;
        t.CompanyId = 1;
        t.Name = name;
        t.Form = sbfVoucher;
        t.NoStatement = snsNoRight;
        t.Active = true;
        return t;
    }
    // Runs the action and returns the text of the EPayrollError it raised, or an empty string if
    // it succeeded, so refusals compare as plain strings.
    static std::string RefusalOf(const std::function<void()>& AProc) {
        try {
            AProc();
        } catch (const EPayrollError& e) {
            return e.what();
        }
        return "";
    }
};

// SaveEntry refuses until the fund year is stored with CreatesFund set. Date validation runs
// before that check, and an update keeps the year already stored for its row.
TEST_F(SocialFundEntriesAndTypes, EntriesNeedTheFundYearAndStayInTheirStoredYear) {
    TSocialFundEntry e = Entry(2025, EncodeDate(2025, 5, 10), "750");
    const std::string noFund =
        "Firma nie tworzy ZFŚS w 2025 r. - zapis funduszu wymaga funduszu (zakładka „Fundusz”: zapisz fundusz na rok).";
    EXPECT_EQ(RefusalOf([&] { Fund->SaveEntry(e, "anna"); }), noFund);
    StoredYear(2025, false, "0");
    EXPECT_EQ(RefusalOf([&] { Fund->SaveEntry(e, "anna"); }), noFund);
    // Switches the fund flag on directly in the table, bypassing the store.
    Exec("UPDATE zfss_rok SET tworzy_fundusz = 1");
    TSocialFundEntry outside = Entry(2025, EncodeDate(2024, 12, 31), "1");
    outside.Year = 2023;  // validation comes before the fund year
    EXPECT_EQ(RefusalOf([&] { Fund->SaveEntry(outside, "anna"); }), "Data zapisu musi być w roku funduszu 2023.");

    // The user name is saved trimmed, as the query two lines down shows.
    Fund->SaveEntry(e, " anna ");
    EXPECT_NE(e.Id, 0);
    EXPECT_EQ(e.Description, "przelew");
    EXPECT_EQ(Text(Format("SELECT utworzyl FROM zfss_zapis WHERE id = %d", e.Id)), "anna");
    TSocialFundEntry same = Entry(2025, EncodeDate(2025, 5, 10), "1");
    Fund->SaveEntry(same, "anna");
    TSocialFundEntry earlier = Entry(2025, EncodeDate(2025, 2, 1), "2");
    Fund->SaveEntry(earlier, "anna");
    // Listed by entry date, with same-day entries in the order they were saved.
    std::vector<TSocialFundEntry> listed = Fund->GetEntries(1, 2025);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].Id, earlier.Id);
    EXPECT_EQ(listed[1].Id, e.Id);
    EXPECT_EQ(listed[2].Id, same.Id);

    // An update claiming another year is checked against the stored one and keeps it.
    StoredYear(2026, true, "0");
    TSocialFundEntry moved = e;
    moved.Year = 2026;
    moved.EntryDate = EncodeDate(2026, 1, 5);
    EXPECT_EQ(RefusalOf([&] { Fund->SaveEntry(moved, "anna"); }), "Data zapisu musi być w roku funduszu 2025.");
    moved.EntryDate = EncodeDate(2025, 6, 1);
    moved.Amount = Money(800);
    Fund->SaveEntry(moved, "anna");
    EXPECT_EQ(moved.Year, 2025);
    EXPECT_EQ(Scalar(Format("SELECT rok FROM zfss_zapis WHERE id = %d", e.Id)), 2025);
    // The moved entry's 800 plus 1 and 2 from the other entries give 803, all still in 2025.
    EXPECT_EQ(Fund->Summary(1, 2025).Transferred, Money::Parse("803"));

    // A changed company makes the row unfindable for the update, which is refused as if the entry
    // were deleted.
    TSocialFundEntry foreign = moved;
    foreign.CompanyId = 2;
    EXPECT_EQ(RefusalOf([&] { Fund->SaveEntry(foreign, "anna"); }),
              "Nie znaleziono zapisu funduszu - mógł zostać usunięty.");
    // Deleting an id that does not exist raises nothing.
    Fund->DeleteEntry(999);
    Fund->DeleteEntry(e.Id);
    EXPECT_EQ(Fund->GetEntries(1, 2025).size(), 2u);
}

// Thresholds are sorted both in the returned object and in the stored rows, whose id order is
// 1000, 2000, 0.
TEST_F(SocialFundEntriesAndTypes, TypesKeepSortedThresholdsAndUniqueNames) {
    TSocialBenefitType t = Type("Wczasy");
    t.Thresholds = {{Money(2000), Money(300)}, {Money(), Money(100)}, {Money(1000), Money(500)}};
    Fund->SaveBenefitType(t, "anna");
    ASSERT_EQ(t.Thresholds.size(), 3u);
    EXPECT_EQ(t.Thresholds[0].IncomeTo, Money(1000));
    EXPECT_EQ(t.Thresholds[1].IncomeTo, Money(2000));
    EXPECT_EQ(t.Thresholds[2].IncomeTo, Money());
    EXPECT_EQ(Text("SELECT group_concat(CAST(dochod_do AS INTEGER), ',') FROM (SELECT dochod_do FROM zfss_prog ORDER "
                   "BY id)"),
              "1000,2000,0");
    EXPECT_EQ(t.Form, sbfVoucher);
    EXPECT_EQ(t.NoStatement, snsNoRight);

    // A name differing only in letter case is refused as a duplicate, yet the two Polish names
    // below are both accepted.
    EXPECT_EQ(RefusalOf([&] {
                  TSocialBenefitType twin = Type("WCZASY");
                  Fund->SaveBenefitType(twin, "anna");
              }),
              "Rodzaj świadczenia „WCZASY” już jest - popraw go zamiast dodawać nowy.");
    TSocialBenefitType polish = Type("żłobek");
    Fund->SaveBenefitType(polish, "anna");
    TSocialBenefitType polishUpper = Type("Żłobek");
    EXPECT_NO_THROW(Fund->SaveBenefitType(polishUpper, "anna"));

    // The copy keeps Version 0. After another save raises the version to 1, saving the copy is
    // refused as a conflict that names the user of the last change.
    TSocialBenefitType stale = t;
    t.Thresholds = {{Money(), Money(50)}};
    Fund->SaveBenefitType(t, "jan");
    EXPECT_EQ(t.Version, 1);
    ASSERT_EQ(t.Thresholds.size(), 1u);
    // Replacing the thresholds leaves exactly one stored row for the type.
    EXPECT_EQ(Scalar(Format("SELECT COUNT(*) FROM zfss_prog WHERE id_zfss_rodzaj = %d", t.Id)), 1);
    try {
        Fund->SaveBenefitType(stale, "ewa");
        FAIL();
    } catch (const EPayrollConflictError& e) {
        EXPECT_STREQ(e.what(), "Rodzaj świadczenia zmienił w międzyczasie inny użytkownik (jan) - zamknij okno i "
                               "otwórz je ponownie.");
    }

    TSocialBenefitType foreign = t;
    foreign.CompanyId = 2;
    EXPECT_EQ(RefusalOf([&] { Fund->SaveBenefitType(foreign, "x"); }),
              "Nie znaleziono rodzaju świadczenia - mógł zostać usunięty.");

    polish.Active = false;
    Fund->SaveBenefitType(polish, "anna");
    std::vector<std::string> names;
    // Without the active filter every type of the company is listed, the inactive one included;
    // with the filter it drops out.
    for (const TSocialBenefitType& type : Fund->GetBenefitTypes(1, false)) names.push_back(type.Name);
    EXPECT_THAT(names, testing::ElementsAre("Wczasy", "żłobek", "Żłobek"));
    EXPECT_EQ(Fund->GetBenefitTypes(1, true).size(), 2u);
}

TEST_F(SocialFundEntriesAndTypes, ATypeWithGrantsIsNotDeleted) {
    TSocialBenefitType used = Type("Wczasy");
    used.Thresholds = {{Money(), Money(100)}};
    Fund->SaveBenefitType(used, "anna");
    // Id and Version are reset so the copy saves as a new type with its own threshold row.
    TSocialBenefitType unused = used;
    unused.Id = 0;
    unused.Version = 0;
    unused.Name = "Bony";
    Fund->SaveBenefitType(unused, "anna");
    StoredGrant(used.Id, Person(1, "Nowak", "90010112356"), 2025);

    // A type referenced by a grant is refused deletion, whereas an unused one goes away with its
    // threshold row.
    EXPECT_EQ(RefusalOf([&] { Fund->DeleteBenefitType(used.Id); }),
              "Rodzaj świadczenia „Wczasy” ma przyznane świadczenia - usuń je albo oznacz rodzaj jako nieaktywny.");
    Fund->DeleteBenefitType(unused.Id);
    Fund->DeleteBenefitType(unused.Id);  // gone: nothing
    TSocialBenefitType found;
    EXPECT_FALSE(Fund->FindBenefitType(unused.Id, found));
    EXPECT_TRUE(Fund->FindBenefitType(used.Id, found));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zfss_prog"), 1);
}

}  // namespace
