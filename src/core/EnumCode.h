#pragma once
// The one table-driven code/decode pair of every stored enumeration: the code is the ordinal plus a
// base (1 for most, 0 for a few), and decoding a code outside the list raises the unit's error with the
// unit's message ("Nieznany rodzaj nieobecności: %d.").
#include "core/Format.h"

template <class E, class Error>
struct TEnumCoding {
    int Base;             // code of the first value
    int Count;            // number of values
    const char* Unknown;  // message pattern with one %d

    int Code(E value) const { return static_cast<int>(value) + Base; }
    E FromCode(int code) const {
        if (code < Base || code >= Base + Count) throw Error(Format(Unknown, code));
        return static_cast<E>(code - Base);
    }
    bool IsCode(int code) const { return code >= Base && code < Base + Count; }
};
