/*
 * Validates and reshapes company records. Four PCRE2 patterns, each compiled once on first use,
 * check the shape of NIP, REGON, BDO and e-mail texts. The weighted-sum helpers then check the NIP
 * and REGON check digits, but only on texts a pattern has already accepted. Normalized is where
 * the fields are trimmed and stripped, and FormattedNip only regroups the NIP's digits for
 * display. The kind helpers map the two kinds to their stored codes through one coding table.
 */
#include "users/uCompany.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "core/EnumCode.h"
#include "core/Format.h"
#include "core/Text.h"

namespace {

// The valid codes are 1 and 2; any other code raises, with the code filled into the message.
const TEnumCoding<TCompanyKind, EArgumentOutOfRangeException> CompanyKindCoding{1, 2,
                                                                                "Nieznany rodzaj firmy: %d."};

// One compiled pattern, shared by every thread (matching keeps its state in per-call match data).
class TPattern {
public:
    explicit TPattern(std::string_view pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        // DOLLAR_ENDONLY: "$" means the end of the text, never before a final line break.
        FCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr));
        // pcre2_compile returns null for a bad pattern. The exception carries the pattern text, so
        // a faulty pattern is reported the first time its getter runs.
        if (!FCode) throw Exception(Format("Nieprawidłowy wzorzec \"%s\".", pattern));
    }
    bool Matches(std::string_view text) const {
        // Match data is created on each call, so concurrent callers never share it. If that
        // allocation fails, the text reads as not matching.
        std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create_from_pattern(FCode.get(), nullptr), pcre2_match_data_free);
        if (!data) return false;
        // A negative result means no match or a matching error; zero or more counts as a match.
        return pcre2_match(FCode.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                           data.get(), nullptr) >= 0;
    }

private:
    std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> FCode{nullptr, pcre2_code_free};
};

const TPattern& NipPattern() {
    // The function-local static is compiled once, on the first call, and the language makes that
    // initialisation thread-safe. The alternation refuses 00 as the second and third digits.
    static const TPattern pattern(R"(^[1-9]((\d[1-9])|([1-9]\d))\d{7}$)");
    return pattern;
}

const TPattern& RegonPattern() {
    static const TPattern pattern(R"(^(\d{9}|\d{14})$)");
    return pattern;
}

const TPattern& BdoPattern() {
    static const TPattern pattern(R"(^\d{9}$)");
    return pattern;
}

const TPattern& EmailPattern() {
    static const TPattern pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
    return pattern;
}

// Sum of digit[i] * weight[i] over the weights; the text holds enough ASCII digits.
template <size_t N>
int WeightedSum(std::string_view digits, const int (&weights)[N]) {
    int sum = 0;
    // Only the first N characters are read, so callers must run the pattern check first. Example:
    // NIP 1234563218 gives 6+10+21+8+15+24+15+12+7 = 118.
    for (size_t i = 0; i < N; ++i) sum += (digits[i] - '0') * weights[i];
    return sum;
}

int Digit(std::string_view digits, size_t index) {
    return digits[index] - '0';
}

std::string WithoutSpacesAndHyphens(std::string_view text) {
    return StringReplaceAll(StringReplaceAll(text, " ", ""), "-", "");
}

}  // namespace

int CompanyKindCode(TCompanyKind kind) {
    return CompanyKindCoding.Code(kind);
}

TCompanyKind CompanyKindFromCode(int code) {
    return CompanyKindCoding.FromCode(code);
}

std::string CompanyKindText(TCompanyKind kind) {
    // Any kind other than ckBusiness gets the revenue-records text.
    return kind == ckBusiness ? "Działalność gospodarcza" : "Ewidencja przychodów (bez rozliczeń z US)";
}

int CompanyListCount(const TCompanyList& list) {
    return int(list.size());
}

void AddCompany(TCompanyList& list, const TCompany& company) {
    list.push_back(company);
}

namespace Company {

bool IsValidNip(std::string_view text) {
    static const int weights[] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (!NipPattern().Matches(text)) return false;
    const int remainder = WeightedSum(text, weights) % 11;
    // A remainder of 10 can never equal a digit, so it is refused outright. Example: 118 % 11 = 8,
    // and the tenth digit of 1234563218 is 8, so that NIP is valid.
    return remainder != 10 && remainder == Digit(text, 9);
}

std::string DigitsOnly(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

}  // namespace Company

bool IsValidRegon(std::string_view text) {
    static const int weights9[] = {8, 9, 2, 3, 4, 5, 6, 7};
    static const int weights14[] = {2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};
    if (!RegonPattern().Matches(text)) return false;
    // The first eight digits give the ninth check digit for 14-digit numbers too, and a remainder
    // of 10 becomes 0. Example 123456785: 8+18+6+12+20+30+42+56 = 192, 192 % 11 = 5, which matches
    // the ninth digit.
    if (WeightedSum(text, weights9) % 11 % 10 != Digit(text, 8)) return false;
    // The 14-digit weights cover the first thirteen digits and are applied only when the text has
    // 14 characters.
    return text.size() == 9 || WeightedSum(text, weights14) % 11 % 10 == Digit(text, 13);
}

bool IsValidBdo(std::string_view text) {
    return BdoPattern().Matches(text);
}

bool IsValidCompanyEmail(std::string_view text) {
    // The limit of 255 UTF-16 units matches the width of the email column in the schema.
    return Utf16Length(text) < 256 && EmailPattern().Matches(text);
}

TCompany TCompany::Normalized() const {
    TCompany c = *this;
    for (std::string* text :
         {&c.ShortName, &c.Name, &c.FirstName, &c.LastName, &c.AddressLine1, &c.AddressLine2,
          &c.CorrAddressLine1, &c.CorrAddressLine2, &c.Voivodeship, &c.County, &c.Commune, &c.ZusShortName})
        *text = Trim(*text);
    // The NIP keeps only its digits. REGON and BDO keep any letters, so validation can refuse
    // them.
    c.Nip = Company::DigitsOnly(Nip);
    c.Regon = WithoutSpacesAndHyphens(Trim(Regon));
    c.Bdo = WithoutSpacesAndHyphens(Trim(Bdo));
    c.Email = AsciiLowerCase(Trim(Email));
    c.Phone = StringReplaceAll(Trim(Phone), " ", "");
    // Dates are cut to the day, so no time of day reaches validation or storage. The creation and
    // modification times are left as they are.
    c.BirthDate = DateOf(BirthDate);
    c.StartDate = DateOf(StartDate);
    return c;
}

std::string TCompany::FormattedNip() const {
    const std::string d = Company::DigitsOnly(Nip);
    // Anything other than ten digits comes back unformatted. Example: 1234563218 becomes
    // 123-456-32-18.
    if (d.size() != 10) return d;
    return d.substr(0, 3) + "-" + d.substr(3, 3) + "-" + d.substr(6, 2) + "-" + d.substr(8, 2);
}
