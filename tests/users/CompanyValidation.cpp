// The company record: normalisation, the validation rows in their order, NIP/REGON/BDO/e-mail checks,
// the formatted NIP and the stored kind codes.
#include <gtest/gtest.h>

#include <functional>

#include "users/uCompany.h"

namespace {

// A fixed "today" keeps the date checks independent of the clock. Dates are day numbers, so Today_
// + 1 is tomorrow and a fraction is a time of day.
const TDate Today_ = EncodeDate(2024, 6, 15);

// This record passes every check, and each case changes one thing in it.
TCompany ValidBusiness() {
    TCompany c;
    c.Kind = ckBusiness;
    c.ShortName = "Firma";
    c.Name = "Firma Sp. z o.o.";
    c.Nip = "5260250274";
    return c;
}

// Builds a string of count 'x' characters, used to go one past a length limit.
std::string Chars(int count) {
    return std::string(size_t(count), 'x');
}

// One validation check: its position in the check order, the change that breaks it, and the field
// and message that must be reported.
struct Row {
    int Number;
    std::function<void(TCompany&)> Apply;  // makes exactly this row fail
    TCompanyField Field;
    std::string Message;
};

// Applied from the last row to the first: each new fault belongs to an earlier row than every fault
// already present, so it must be the one reported.
TEST(CompanyValidation, EveryRowInTheOrderOfTheChecks) {
    const std::vector<Row> rows = {
        {1, [](TCompany& c) { c.ShortName = "  "; }, cpfShortName,
         "Podaj skróconą nazwę firmy - pokazywana na liście firm."},
        {2, [](TCompany& c) { c.ShortName = Chars(101); }, cpfShortName,
         "Skrócona nazwa może mieć najwyżej 100 znaków."},
        {3, [](TCompany& c) { c.Name = ""; }, cpfName, "Podaj pełną nazwę firmy."},
        {4, [](TCompany& c) { c.Name = Chars(513); }, cpfName, "Nazwa może mieć najwyżej 512 znaków."},
        {5,
         [](TCompany& c) {
             c.Kind = ckBusiness;
             // "PL -" has no digits, so it normalises to an empty NIP and is reported as absent,
             // not as invalid.
             c.Nip = "PL -";
         },
         cpfNip, "Podaj NIP firmy - jest wymagany dla działalności gospodarczej."},
        {6, [](TCompany& c) { c.Nip = "PL 526-025-02-75"; }, cpfNip,
         "NIP 526-025-02-75 jest niepoprawny - sprawdź cyfry."},
        {7, [](TCompany& c) { c.Regon = "123-456-784"; }, cpfRegon,
         "REGON 123456784 jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry."},
        {8, [](TCompany& c) { c.Bdo = "1234 5678"; }, cpfBdo,
         "Numer rejestrowy BDO 12345678 jest niepoprawny - ma 9 cyfr (np. 000012345)."},
        {9, [](TCompany& c) { c.ZusShortName = Chars(32); }, cpfZusShortName,
         "Nazwa skrócona w ZUS może mieć najwyżej 31 znaków - wpisz ją tak jak w ZUS (PUE/eZUS, dane "
         "płatnika)."},
        {10,
         [](TCompany& c) {
             // Row 10 switches to revenue records because only that kind requires an e-mail. Row
             // 5, applied later in the reversed loop, switches back to a business. The blank
             // e-mail then no longer counts as an error.
             c.Kind = ckRevenueRecords;
             c.Email = " ";
         },
         cpfEmail, "Podaj adres e-mail firmy - jest wymagany dla ewidencji przychodów."},
        {11, [](TCompany& c) { c.Email = "biuro@firma"; }, cpfEmail, "Adres e-mail jest niepoprawny."},
        {12, [](TCompany& c) { c.FirstName = Chars(101); }, cpfFirstName,
         "Imię może mieć najwyżej 100 znaków."},
        {13, [](TCompany& c) { c.LastName = Chars(101); }, cpfLastName,
         "Nazwisko może mieć najwyżej 100 znaków."},
        {14, [](TCompany& c) { c.BirthDate = Today_ + 1; }, cpfBirthDate, "Data urodzenia jest niepoprawna."},
        {15, [](TCompany& c) { c.Phone = "+48 600 100 200 30000"; }, cpfPhone,
         "Telefon bez spacji może mieć najwyżej 16 znaków."},
        {16, [](TCompany& c) { c.AddressLine1 = Chars(513); }, cpfAddressLine1,
         "Linia adresu może mieć najwyżej 512 znaków."},
        {17, [](TCompany& c) { c.AddressLine2 = Chars(513); }, cpfAddressLine2,
         "Linia adresu może mieć najwyżej 512 znaków."},
        {18, [](TCompany& c) { c.CorrAddressLine1 = Chars(513); }, cpfCorrAddressLine1,
         "Linia adresu do korespondencji może mieć najwyżej 512 znaków."},
        {19, [](TCompany& c) { c.CorrAddressLine2 = Chars(513); }, cpfCorrAddressLine2,
         "Linia adresu do korespondencji może mieć najwyżej 512 znaków."},
        {20,
         [](TCompany& c) {
             // A blank first correspondence line together with a filled second line is an error of
             // its own, reported on the first line's field.
             c.CorrAddressLine1 = " ";
             c.CorrAddressLine2 = "00-001 Warszawa";
         },
         cpfCorrAddressLine1,
         "Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą."},
        {21, [](TCompany& c) { c.Voivodeship = Chars(37); }, cpfVoivodeship,
         "Województwo może mieć najwyżej 36 znaków."},
        {22, [](TCompany& c) { c.County = Chars(37); }, cpfCounty, "Powiat może mieć najwyżej 36 znaków."},
        {23, [](TCompany& c) { c.Commune = Chars(37); }, cpfCommune, "Gmina może mieć najwyżej 36 znaków."},
        {24, [](TCompany& c) { c.StartDate = Today_ + 367; }, cpfStartDate,
         "Data rozpoczęcia działalności jest niepoprawna (od 1900 roku do roku naprzód)."},
    };
    TCompany company = ValidBusiness();
    EXPECT_FALSE(ValidateCompany(company, Today_).HasError());
    // Each row is checked twice. Once its fault is alone on a valid business. Once it sits on the
    // accumulated record, which also holds the faults of every later row, and there the validator
    // must still report this earlier one.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        TCompany single = ValidBusiness();
        it->Apply(single);
        it->Apply(company);
        for (const TCompany& c : {single, company}) {
            const TCompanyValidationResult r = ValidateCompany(c, Today_);
            EXPECT_EQ(r.Field, it->Field) << "row " << it->Number;
            EXPECT_EQ(r.Message, it->Message) << "row " << it->Number;
        }
    }
}

// Each case changes a valid business and names the field that must be reported, with cpfNone
// meaning no error. Dates are compared by day, so a birth date later today passes. The start date
// may be up to 366 days ahead, and 367 fails in the previous test. Lengths are measured after
// trimming and in UTF-16 units: "ż" takes two bytes in UTF-8 but one unit, so 100 of them fit. An
// e-mail of 249+6=255 characters passes and one of 256 fails.
TEST(CompanyValidation, BoundariesAndTheKindsOwnRequirements) {
    using Change = std::function<void(TCompany&)>;
    const struct {
        const char* Name;
        Change Apply;
        TCompanyField Field;
    } cases[] = {
        {"revenue records without NIP",
         [](TCompany& c) {
             c.Kind = ckRevenueRecords;
             c.Nip = "";
             c.Email = "a@b.pl";
         },
         cpfNone},
        {"business without e-mail", [](TCompany& c) { c.Email = ""; }, cpfNone},
        {"birth date today", [](TCompany& c) { c.BirthDate = Today_ + 0.75; }, cpfNone},
        {"birth date 1900", [](TCompany& c) { c.BirthDate = EncodeDate(1900, 1, 1); }, cpfNone},
        {"birth date 1899", [](TCompany& c) { c.BirthDate = EncodeDate(1899, 12, 31); }, cpfBirthDate},
        {"start date 366 days ahead", [](TCompany& c) { c.StartDate = Today_ + 366.9; }, cpfNone},
        {"start date 1899", [](TCompany& c) { c.StartDate = EncodeDate(1899, 12, 31); }, cpfStartDate},
        {"lengths after trimming", [](TCompany& c) { c.ShortName = "  " + Chars(100) + "\t"; }, cpfNone},
        {"lengths in UTF-16 units",
         [](TCompany& c) {
             c.ShortName.clear();
             for (int i = 0; i < 100; ++i) c.ShortName += "ż";
         },
         cpfNone},
        {"phone measured without spaces", [](TCompany& c) { c.Phone = " +48 600 100 200 3000 "; }, cpfNone},
        {"e-mail of 255 characters", [](TCompany& c) { c.Email = Chars(249) + "@b.com"; }, cpfNone},
        {"e-mail of 256 characters", [](TCompany& c) { c.Email = Chars(250) + "@b.com"; }, cpfEmail},
        {"both correspondence lines", [](TCompany& c) { c.CorrAddressLine1 = c.CorrAddressLine2 = "x"; },
         cpfNone},
        {"NIP with remainder 10", [](TCompany& c) { c.Nip = "1234567890"; }, cpfNip},
        {"REGON of 14 digits", [](TCompany& c) { c.Regon = "12345678501233"; }, cpfNone},
        {"BDO", [](TCompany& c) { c.Bdo = "000-012-345"; }, cpfNone},
    };
    for (const auto& c : cases) {
        TCompany company = ValidBusiness();
        c.Apply(company);
        const TCompanyValidationResult r = ValidateCompany(company, Today_);
        EXPECT_EQ(r.Field, c.Field) << c.Name << ": " << r.Message;
    }
}

// The message shows the NIP as 3-3-2-2 groups only when it has ten digits. A nine-digit NIP is
// shown as typed.
TEST(CompanyValidation, BadNipIsShownFormattedWhenItHasTenDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"526025027", "526025027"}, {"1000000006", "100-000-00-06"}, {"0123456789", "012-345-67-89"}};
    for (const auto& [nip, shown] : cases) {
        TCompany c = ValidBusiness();
        c.Nip = nip;
        EXPECT_EQ(ValidateCompany(c, Today_).Message,
                  std::string("NIP ") + shown + " jest niepoprawny - sprawdź cyfry.");
    }
}

// IsValidNip does not normalise its input. Separators, a trailing newline, and 9 or 11 digits are
// all rejected.
TEST(CompanyChecks, NipPatternAndCheckDigit) {
    const std::pair<const char*, bool> cases[] = {
        {"5260250274", true},   {"1111111111", true},     {"7777777777", true},
        {"5260250275", false},  {"1234567890", false},  // weighted sum leaves 10: never valid
        {"1000000006", false},                          // check digit right, "00" in positions 2-3
        {"1010000002", true},   {"0123456789", false},    {"526025027", false},
        {"52602502741", false}, {"526-025-02-74", false}, {"5260250274\n", false},
    };
    for (const auto& [nip, valid] : cases) EXPECT_EQ(Company::IsValidNip(nip), valid) << nip;
}

// A REGON has either 9 or 14 digits. Letters and a trailing newline are rejected.
TEST(CompanyChecks, RegonNineAndFourteenDigits) {
    const std::pair<const char*, bool> cases[] = {
        {"123456785", true},       {"123456784", false},      {"12345678501233", true},
        {"12345678501234", false}, {"12345678001236", false},  // 14th digit right, first nine wrong
        {"1234567850123", false},  {"12345678a", false},      {"123456785\n", false},
    };
    for (const auto& [regon, valid] : cases) EXPECT_EQ(IsValidRegon(regon), valid) << regon;
}

// BDO must be exactly nine digits. An e-mail needs one @, a nonempty local part, and a domain with
// a dot between nonempty labels. It may not contain spaces or a trailing newline, but letters
// outside ASCII are accepted.
TEST(CompanyChecks, BdoAndEmailPatterns) {
    EXPECT_TRUE(IsValidBdo("000012345"));
    EXPECT_FALSE(IsValidBdo("00001234"));
    EXPECT_FALSE(IsValidBdo("0000123456"));
    EXPECT_FALSE(IsValidBdo("00001234x"));
    const std::pair<const char*, bool> emails[] = {
        {"a@b.pl", true},        {"biuro@firma.com.pl", true},
        {"łódź@firma.pl", true}, {"a@b", false},
        {"a@@b.pl", false},      {"a b@c.pl", false},
        {"@b.pl", false},        {"a@.pl", false},
        {"a@b.pl\n", false},     {"a@b.", false},
    };
    for (const auto& [email, valid] : emails) EXPECT_EQ(IsValidCompanyEmail(email), valid) << email;
}

// Normalized returns a cleaned record. Text fields lose surrounding spaces, tabs and line ends,
// and NIP, REGON and BDO keep only their digits. The e-mail is lowercased, and the phone loses its
// spaces but keeps '+'. Birth and start dates are cut to the day. Id, Kind and CreatedAt keep
// their values, and CreatedAt keeps its time of day.
TEST(CompanyRecord, NormalizedCleansEveryTextField) {
    TCompany c;
    c.Id = 7;
    c.Kind = ckRevenueRecords;
    c.ShortName = " Firma\t";
    c.Nip = "PL 526-025-02-74";
    c.Regon = " 123-456 785 ";
    c.Bdo = " 000 012-345 ";
    c.Email = "  Biuro@Firma.PL ";
    c.Phone = " +48 600 100 200 ";
    c.Commune = " Gmina\r\n";
    c.BirthDate = EncodeDate(1980, 5, 1) + 0.6;
    c.StartDate = EncodeDate(2020, 1, 2) + 0.2;
    c.CreatedAt = 45000.25;
    const TCompany n = c.Normalized();
    EXPECT_EQ(n.Id, 7);
    EXPECT_EQ(n.Kind, ckRevenueRecords);
    EXPECT_EQ(n.ShortName, "Firma");
    EXPECT_EQ(n.Nip, "5260250274");
    EXPECT_EQ(n.Regon, "123456785");
    EXPECT_EQ(n.Bdo, "000012345");
    EXPECT_EQ(n.Email, "biuro@firma.pl");
    EXPECT_EQ(n.Phone, "+48600100200");
    EXPECT_EQ(n.Commune, "Gmina");
    EXPECT_EQ(n.BirthDate, EncodeDate(1980, 5, 1));
    EXPECT_EQ(n.StartDate, EncodeDate(2020, 1, 2));
    EXPECT_EQ(n.CreatedAt, 45000.25);
}

// FormattedNip keeps only the digits and groups them 3-3-2-2 only when there are ten, so "12a3"
// gives "123". DigitsOnly keeps ASCII digits only, dropping the superscript three and the
// Arabic-Indic five.
TEST(CompanyRecord, FormattedNipAndDigitsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"PL 526 025 02 74", "526-025-02-74"}, {"526025027", "526025027"}, {"", ""}, {"12a3", "123"}};
    for (const auto& [nip, shown] : cases) {
        TCompany c;
        c.Nip = nip;
        EXPECT_EQ(c.FormattedNip(), shown) << nip;
    }
    EXPECT_EQ(Company::DigitsOnly("PL-12 ³4٥"), "124");
}

TEST(CompanyRecord, KindCodesTextsAndLists) {
    // Codes 1 and 2 are the values the schema's ck_firma_rodzaj check allows.
    EXPECT_EQ(CompanyKindCode(ckBusiness), 1);
    EXPECT_EQ(CompanyKindCode(ckRevenueRecords), 2);
    EXPECT_EQ(CompanyKindFromCode(2), ckRevenueRecords);
    EXPECT_EQ(CompanyKindText(ckBusiness), "Działalność gospodarcza");
    EXPECT_EQ(CompanyKindText(ckRevenueRecords), "Ewidencja przychodów (bez rozliczeń z US)");
    // 0 and 3 lie just outside the known codes. Each must throw EArgumentOutOfRangeException with
    // the code in its message.
    for (int code : {0, 3}) {
        try {
            CompanyKindFromCode(code);
            ADD_FAILURE() << code;
        } catch (const EArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.Message(), "Nieznany rodzaj firmy: " + std::to_string(code) + ".");
            EXPECT_STREQ(e.ClassName(), "EArgumentOutOfRangeException");
        }
    }
    TCompanyList list;
    AddCompany(list, ValidBusiness());
    // The count reflects the one record added.
    EXPECT_EQ(CompanyListCount(list), 1);
}

}  // namespace
