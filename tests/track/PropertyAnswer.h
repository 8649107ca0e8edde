// One property as GetPropertyById / GetPropertyByIndex handed it over, as the
// track tests and the fuzz harness read it.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>

struct PropertyAnswer {
    HRESULT hr = E_FAIL;
    long id = -1;
    long count = -1;
    bool valueNull = true; // no block handed over yet
    VARTYPE vt = VT_EMPTY;
    long i4 = 0;
    std::wstring text;
    bool textNull = false;
};

// Takes what the first value of the block holds and frees the block the way
// the host does (`answer.count` values, at least one).
void TakeValues(PropertyAnswer& answer, VARIANT* values);
