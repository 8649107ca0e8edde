// Owner of a VARIANT. A VARIANT is a value, not a handle, so it cannot be a
// CUniqueHolder; it keeps the same Get/Put/Reset/Detach meaning.
#pragma once
#include <windows.h>
#include <oleauto.h>

namespace win {

class CVariant {
public:
    CVariant() { Init(m_value); }
    ~CVariant() { VariantClear(&m_value); }
    CVariant(CVariant&& other) noexcept : m_value(other.Detach()) {}
    CVariant& operator=(CVariant&& other) noexcept
    {
        if (this != &other) {
            VariantClear(&m_value);
            m_value = other.Detach();
        }
        return *this;
    }
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;

    VARIANT* Get() { return &m_value; }
    const VARIANT* Get() const { return &m_value; }
    VARIANT* operator->() { return &m_value; }
    bool IsValid() const { return m_value.vt != VT_EMPTY; }
    // Clears what was held (the VARIANT is empty afterwards).
    void Reset() { VariantClear(&m_value); }
    // For an out-parameter: clears what was held, then lends the VARIANT.
    VARIANT* Put()
    {
        VariantClear(&m_value);
        return &m_value;
    }
    // Gives the value up, leaving this one empty; the caller clears it.
    VARIANT Detach()
    {
        const VARIANT value = m_value;
        Init(m_value);
        return value;
    }

private:
    // Zeroed first, so no stale byte travels with a copy of the whole VARIANT.
    static void Init(VARIANT& value)
    {
        ZeroMemory(&value, sizeof value);
        VariantInit(&value);
    }

    VARIANT m_value;
};

} // namespace win
