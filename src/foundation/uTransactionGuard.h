#pragma once
// The one transaction rule of every repository: join the connection's open transaction, or open one that
// Commit ends and that is rolled back when the scope is left without Commit (an exception passing through).
// A joined transaction is neither committed nor rolled back here: the caller that opened it decides.
#include "platform/db/UniConnection.h"

class TTransactionGuard {
public:
    // Starts a transaction unless one is open; EDatabaseError from the start propagates.
    explicit TTransactionGuard(TUniConnection* AConnection)
        : FConnection(AConnection), FOwn(!AConnection->InTransaction()) {
        if (FOwn) FConnection->StartTransaction();
    }
    ~TTransactionGuard() {
        if (!FOwn || FDone) return;
        try {
            FConnection->Rollback();
        } catch (...) {
            // The error that left the scope is the one the caller must see.
        }
    }
    TTransactionGuard(const TTransactionGuard&) = delete;
    TTransactionGuard& operator=(const TTransactionGuard&) = delete;

    // Commits a transaction this guard opened; nothing for a joined one.
    void Commit() {
        if (FOwn) FConnection->Commit();
        FDone = true;
    }
    bool OwnsTransaction() const { return FOwn; }

private:
    TUniConnection* FConnection;
    bool FOwn;
    bool FDone = false;
};

// Runs AWork under a TTransactionGuard and commits when it returns.
template <class F>
void RunInTransaction(TUniConnection* AConnection, F&& AWork) {
    TTransactionGuard transaction(AConnection);
    AWork();
    transaction.Commit();
}
