// The register of ZUS filings: which registrations and deregistrations of a company's persons were filed.
// Marks carry no version; the last save wins and recalculates nothing.
#include <tuple>

#include "core/Text.h"
#include "payroll/model/uPayroll.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

// The code is the enumerator's value plus one.
int32_t ContractRegistrationKindCode(TContractRegistrationKind kind) {
    return static_cast<int32_t>(kind) + 1;
}

// Codes 2 and 3 are read as crkZza and crkZwua. Any other code, including unknown ones, is read as
// crkZua.
TContractRegistrationKind ContractRegistrationKindFromCode(int32_t code) {
    switch (code) {
        case 2: return crkZza;
        case 3: return crkZwua;
        default: return crkZua;
    }
}

// Lists all the company's filing marks. The SQL order uses the stored values, so the list is
// ordered again by person, the event date as read, and the kind code.
std::vector<TPayrollZusFiling> TPayrollRepository::GetZusFilings(int32_t ACompanyId) {
    std::vector<TPayrollZusFiling> result;
    auto q = StoreQuery::Open(Connection(),
                              "SELECT id_umowa_wykonawca, rodzaj, data_zdarzenia, kod_tytulu, data_zlozenia, utworzyl "
                              "FROM mervish_zgloszenie_zus WHERE id_firma = :id_firma ORDER BY id_umowa_wykonawca, "
                              "data_zdarzenia, rodzaj",
                              {Int("id_firma", ACompanyId)});
    for (; !q->Eof(); q->Next()) {
        TPayrollZusFiling f;
        f.PersonId = IntField(*q, "id_umowa_wykonawca");
        f.Kind = ContractRegistrationKindFromCode(IntField(*q, "rodzaj"));
        f.EventDate = ReadDate(*q, "data_zdarzenia");
        f.InsuranceCode = TextField(*q, "kod_tytulu");
        f.FiledOn = ReadDate(*q, "data_zlozenia");
        f.FiledBy = TextField(*q, "utworzyl");
        result.push_back(std::move(f));
    }
    StoreQuery::OrderAsRead(result, [](const TPayrollZusFiling& f) {
        return std::tuple(f.PersonId, f.EventDate, ContractRegistrationKindCode(f.Kind));
    });
    return result;
}

// Refuses any kind other than the three and blank identifying fields. A mark is keyed by company,
// person, kind, event day and trimmed title code.
void TPayrollRepository::SaveZusFiling(int32_t ACompanyId, const TPayrollZusFiling& AFiling,
                                       const std::string& AUser) {
    if (AFiling.Kind != crkZua && AFiling.Kind != crkZza && AFiling.Kind != crkZwua)
        throw EPayrollError("Zgłoszenie pracownika do ZUS: ZUA, ZZA albo ZWUA.");
    const std::string code = Trim(AFiling.InsuranceCode);
    if (AFiling.PersonId <= 0 || AFiling.EventDate == 0 || code.empty())
        throw EPayrollError("Zgłoszenie do ZUS: brak osoby, daty albo kodu tytułu ubezpieczenia.");
    const std::vector<StoreQuery::TParam> key = {
        Int("id_firma", ACompanyId), Int("osoba", AFiling.PersonId),
        Int("rodzaj", ContractRegistrationKindCode(AFiling.Kind)), Date("data", DateOf(AFiling.EventDate)),
        TextOrNull("kod", code)};
    RunInTransaction([&] {
        // The filing of that day in whatever form its day is stored: the reader's day decides, as in the
        // list.
        std::vector<int32_t> stored;
        // The date is left out of the SQL filter and compared after reading. A stored event day is
        // then found whether it holds a time, a bare date or another form the reader accepts.
        for (auto q =
                 StoreQuery::Open(Connection(),
                                  "SELECT id, data_zdarzenia FROM mervish_zgloszenie_zus WHERE id_firma = "
                                  ":id_firma AND id_umowa_wykonawca = :osoba AND rodzaj = :rodzaj AND "
                                  "kod_tytulu = :kod",
                                  key);
             !q->Eof(); q->Next())
            if (ReadDate(*q, "data_zdarzenia") == DateOf(AFiling.EventDate))
                stored.push_back(IntField(*q, "id"));
        // Every stored row of that key and day is removed, so duplicates collapse into the one
        // mark inserted below.
        for (const int32_t id : stored)
            StoreQuery::Exec(Connection(), "DELETE FROM mervish_zgloszenie_zus WHERE id = :id",
                             {Int("id", id)});
        // A FiledOn of 0 un-marks the filing: the delete above stands and nothing is inserted.
        if (AFiling.FiledOn == 0) return;
        std::vector<StoreQuery::TParam> params = key;
        params.push_back(Date("zlozono", DateOf(AFiling.FiledOn)));
        params.push_back(TextOrNull("utworzyl", AUser));
        // The creation time comes from the repository clock, not from the filing.
        params.push_back(Date("data_utworzenia", Clock()()));
        StoreQuery::Exec(Connection(),
                         "INSERT INTO mervish_zgloszenie_zus (id_firma, id_umowa_wykonawca, rodzaj, data_zdarzenia, "
                         "kod_tytulu, data_zlozenia, utworzyl, data_utworzenia) VALUES (:id_firma, :osoba, :rodzaj, "
                         ":data, :kod, :zlozono, :utworzyl, :data_utworzenia)",
                         params);
    });
}
