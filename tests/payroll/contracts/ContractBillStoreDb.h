#pragma once
// The person register's database with the indicator module beside it, filled with the built-in values, so
// that bills are computed with the real contract rates; short ways to store a person, a statement, a
// contract and a bill, and to look at a bill's stored columns.
#include <memory>
#include <string>

#include "BuiltInIndicatorsDb.h"
#include "CivilContractStoreDb.h"

inline TDate Day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

inline Money M(const char* text) {
    return Money::Parse(text);
}

class ContractBillStoreDb : public CivilContractStoreDb {
protected:
    void SetUp() override {
        CivilContractStoreDb::SetUp();
        OpenBuiltInIndicators(Db, Indicators, Service);
        UseRates(std::make_shared<TIndicatorContractRates>([this] { return Service.get(); }));
    }
    void TearDown() override {
        CivilContractStoreDb::TearDown();
        ResetLogSettings();
    }

    // A new store over the same database with these rates (null: none) and the test clock.
    void UseRates(IContractRatesProviderPtr ARates) {
        Store = std::make_unique<TCivilContractRepository>(&Db, std::move(ARates));
        Store->SetClock([this] { return Time; });
    }

    int PersonId(const std::string& pesel = "90010112356", int company = 1, const std::string& last = "Nowak") {
        TContractPerson p = Nowak();
        p.Pesel = pesel;
        p.CompanyId = company;
        p.LastName = last;
        return Saved(p).Id;
    }
    TPersonStatement Statement(int person, TDate from, TPersonBusiness business = pbNone) {
        TPersonStatement s;
        s.PersonId = person;
        s.ValidFrom = from;
        s.Business = business;
        Store->SaveStatement(s, "anna");
        return s;
    }
    static TCivilContract NewContract(int person, const std::string& number, int company = 1,
                                      TContractKind kind = ckMandate) {
        TCivilContract c;
        c.CompanyId = company;
        c.PersonId = person;
        c.Kind = kind;
        c.Number = number;
        c.ConclusionDate = Day(2025, 1, 2);
        c.StartDate = Day(2025, 1, 2);
        c.Subject = "Prace biurowe";
        c.Amount = M("1000");
        return c;
    }
    TCivilContract Contract(int person, const std::string& number, int company = 1, TContractKind kind = ckMandate) {
        TCivilContract c = NewContract(person, number, company, kind);
        Store->SaveContract(c, "anna");
        return c;
    }
    TContractBill Bill(int contract, const std::string& number, TDate paid, const char* gross = "1000") {
        TContractBill b;
        b.ContractId = contract;
        b.Number = number;
        b.IssueDate = paid;
        b.PaymentDate = paid;
        b.Gross = M(gross);
        Store->SaveBill(b, "anna");
        return b;
    }
    // A column of the stored bill as text.
    std::string Column(int bill, const std::string& column) {
        return Text("SELECT " + column + " FROM umowa_rachunek WHERE id = " + std::to_string(bill));
    }
    // Spoils the bill's net, so that a recalculation of the bill shows in Rewritten.
    void Spoil(int bill) { Exec("UPDATE umowa_rachunek SET do_wyplaty = -1 WHERE id = " + std::to_string(bill)); }
    bool Rewritten(int bill) {
        return Scalar("SELECT COUNT(*) FROM umowa_rachunek WHERE do_wyplaty <> -1 AND id = " + std::to_string(bill)) ==
               1;
    }

    std::unique_ptr<TIndicatorRepository> Indicators;
    std::unique_ptr<TIndicatorService> Service;
};

// A contractor of company 1 (Jan Nowak, PESEL 90010112356, no statement) with one mandate UZ/1/2025.
class ContractorDb : public ContractBillStoreDb {
protected:
    void SetUp() override {
        ContractBillStoreDb::SetUp();
        Person = PersonId();
        Agreement = Contract(Person, "UZ/1/2025");
    }
    int Person = 0;
    TCivilContract Agreement;
};
