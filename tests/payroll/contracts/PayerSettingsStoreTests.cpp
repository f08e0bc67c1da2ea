// A company's payer settings on SQLite: defaults, normalised saving, versions and conflicts.
#include "CivilContractStoreDb.h"

namespace {

class PayerSettings : public CivilContractStoreDb {
protected:
    static TContractPayerSettings Typed() {
        TContractPayerSettings s = TContractPayerSettings::Make(1);
        s.TaxOfficeCode = " 1471 ";
        s.OwnerPesel = " 90010112356 ";
        s.PayDay = 10;
        s.PayNextMonth = true;
        s.ZusAccount = " 61 1090 1014 0000 0712 1981 2874 ";
        s.BenefitsPayer = bpPayer;
        s.OwnerIdDocumentType = 2;  // a passport or another document
        s.OwnerIdDocumentNumber = "ab 12-34";
        return s;
    }
};

}  // namespace

// Company 2 has no row in this test, so GetPayerSettings returns a blank record for the company it
// was asked about: Id 0 and version 0 mark it as unsaved, and every other field is at its default.
// Joining the five texts checks in one assertion that all of them are empty.
TEST_F(PayerSettings, CompanyWithoutARowGetsTheDefaults) {
    const TContractPayerSettings s = Store->GetPayerSettings(2);
    EXPECT_EQ(std::make_tuple(s.Id, s.CompanyId, s.PayDay, s.PayNextMonth, s.BenefitsPayer, s.Version),
              std::make_tuple(0, 2, 0, false, bpAuto, 0));
    EXPECT_EQ(s.TaxOfficeCode + s.OwnerPesel + s.ZusAccount + s.OwnerIdDocumentNumber + s.ModifiedBy, "");
    EXPECT_EQ(s.OwnerIdDocumentType, 0);
    EXPECT_EQ(s.ModifiedAt, 0);
}

// The first save inserts the row at version 0 and writes the normalised values back into the
// caller's record. Surrounding spaces are trimmed, the account loses its inner spaces, and the
// document number is upper-cased with the space and dash removed ("ab 12-34" becomes "AB1234").
// The user name is trimmed too.
TEST_F(PayerSettings, SavedNormalisedThenUpdatedWithTheNextVersion) {
    TContractPayerSettings s = Typed();
    Store->SavePayerSettings(s, " anna ");
    ASSERT_NE(s.Id, 0);
    EXPECT_EQ(s.Version, 0);
    EXPECT_EQ(s.TaxOfficeCode, "1471");
    EXPECT_EQ(s.OwnerPesel, "90010112356");
    EXPECT_EQ(s.ZusAccount, "61109010140000071219812874");
    EXPECT_EQ(s.OwnerIdDocumentNumber, "AB1234");
    EXPECT_EQ(std::make_tuple(s.PayDay, s.PayNextMonth, s.BenefitsPayer, s.OwnerIdDocumentType),
              std::make_tuple(10, true, bpPayer, 2));
    EXPECT_EQ(s.ModifiedBy, "anna");
    EXPECT_EQ(s.ModifiedAt, Time);
    // As the expected text shows, bpPayer is stored as the code 1 and the modification time as a
    // text timestamp.
    EXPECT_EQ(Text("SELECT rachunek_zus || ' ' || numer_dokumentu_wlasciciela || ' ' || zasilki || ' ' || "
                   "data_modyfikacji FROM umowa_platnik"),
              "61109010140000071219812874 AB1234 1 2025-03-10 12:30:15");

    // The second save comes a day later and clears values. The version goes from 0 to 1, PayDay 0
    // passes validation, and an empty tax office code is stored as NULL rather than as an empty
    // text.
    Time = EncodeDateTime(2025, 3, 11, 8, 0, 0, 0);
    s.PayDay = 0;
    s.PayNextMonth = false;
    s.TaxOfficeCode = "";
    Store->SavePayerSettings(s, "piotr");
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.PayDay, 0);
    EXPECT_FALSE(s.PayNextMonth);
    EXPECT_EQ(s.ModifiedBy, "piotr");
    EXPECT_EQ(Text("SELECT kod_urzedu FROM umowa_platnik"), "<null>");
    // There is still one row, so the second save updated the row and did not insert a new one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_platnik"), 1);
    // The lookup is keyed by company, so company 2 still reads the defaults with Id 0.
    EXPECT_EQ(Store->GetPayerSettings(2).Id, 0) << "another company still has none";
}

TEST_F(PayerSettings, StaleOrSecondFirstSaveIsAConflictNamingTheOtherUser) {
    TContractPayerSettings theirs = Typed();
    Store->SavePayerSettings(theirs, "piotr");
    // The copy is taken at version 0, before the next save raises the row to version 1, so the
    // copy becomes stale.
    TContractPayerSettings stale = theirs;
    Store->SavePayerSettings(theirs, "piotr");

    stale.PayDay = 5;
    // A save carrying an older version than the row is refused with ECivilContractConflictError.
    // The message names the user who last modified the row, here piotr.
    EXPECT_EQ(ErrorOf<ECivilContractConflictError>([&] { Store->SavePayerSettings(stale, "anna"); }),
              "Ustawienia płatnika zmienił w międzyczasie inny użytkownik (piotr) - zamknij okno i otwórz je "
              "ponownie.");
    // The refused save must not touch the caller's record, so the user can still see what they
    // typed.
    EXPECT_EQ(stale.PayDay, 5) << "the caller's record is unchanged";
    // A record with Id 0 asks for an insert while the company already has a row. The store treats
    // this as a conflict too, and does not insert a second row or overwrite the existing one.
    TContractPayerSettings fresh = Typed();  // Id 0 while a row exists
    EXPECT_THROW(Store->SavePayerSettings(fresh, "anna"), ECivilContractConflictError);
    // The row still holds piotr's second save: day 10, version 1.
    EXPECT_EQ(Text("SELECT dzien_wyplaty || ' ' || wersja || ' ' || zmienil FROM umowa_platnik"), "10 1 piotr");
}

// The version check passes, but the trigger makes the UPDATE change nothing. The store reads the
// zero affected rows as a conflict; with no other writer known, the message omits the name.
TEST_F(PayerSettings, UpdateThatFindsNoRowIsAConflict) {
    TContractPayerSettings s = Typed();
    Store->SavePayerSettings(s, "anna");
    // The row changes between the check and the update: the update then touches nothing.
    Exec("CREATE TRIGGER skip BEFORE UPDATE ON umowa_platnik BEGIN SELECT RAISE(IGNORE); END");
    s.PayDay = 5;
    EXPECT_EQ(ErrorOf<ECivilContractConflictError>([&] { Store->SavePayerSettings(s, "anna"); }),
              "Ustawienia płatnika zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
    // The failed save has ended its transaction, so none is left open on the connection.
    EXPECT_FALSE(Db.InTransaction());
}

// Validation runs before anything is written, and its message becomes the ECivilContractError
// text. A PayDay of 32 is out of range. With document type 1, "AB1234" fails the stated form of
// three letters and six digits. The row count of 0 shows neither attempt stored anything.
TEST_F(PayerSettings, InvalidSettingsAreRefusedWithTheValidationMessage) {
    TContractPayerSettings s = Typed();
    s.PayDay = 32;
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SavePayerSettings(s, "anna"); }),
              "Dzień wypłaty: od 1 do 31 albo ostatni dzień miesiąca.");
    s = Typed();
    s.OwnerIdDocumentType = 1;  // an identity card: three letters and six digits
    EXPECT_EQ(ErrorOf<ECivilContractError>([&] { Store->SavePayerSettings(s, "anna"); }),
              "Seria i numer dowodu osobistego - 3 litery i 6 cyfr (np. ABC123456).");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM umowa_platnik"), 0);
}

// Stored codes are mapped back leniently: 7 is outside the list and reads as bpAuto instead of
// failing, while 2 reads as bpZus. Statement codes, by contrast, raise an error.
TEST_F(PayerSettings, StoredValuesOutsideTheirListsReadAsDefaults) {
    Exec("INSERT INTO umowa_platnik (id_firma, zasilki) VALUES (1, 7)");
    EXPECT_EQ(Store->GetPayerSettings(1).BenefitsPayer, bpAuto);
    Exec("UPDATE umowa_platnik SET zasilki = 2");
    EXPECT_EQ(Store->GetPayerSettings(1).BenefitsPayer, bpZus);
}
