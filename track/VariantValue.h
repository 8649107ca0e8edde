// A VARIANT on the stack that is cleared when it goes out of scope.
#pragma once
#include <windows.h>
#include <oleauto.h>

class CVariantValue {
public:
    CVariantValue() { ZeroMemory(&m_value, sizeof m_value); VariantInit(&m_value); }
    ~CVariantValue() { VariantClear(&m_value); }
    CVariantValue(const CVariantValue&) = delete;
    CVariantValue& operator=(const CVariantValue&) = delete;
    VARIANT& Get() { return m_value; }

private:
    VARIANT m_value;
};
