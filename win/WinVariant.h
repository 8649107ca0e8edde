// Owners of VARIANTs: one on its own, a CoTaskMem array of them handed
// over with its count, and a PROPVARIANT (the shell's value). A VARIANT is a
// value, not a handle, and the array carries a count, so none is a
// CUniqueHolder; all keep the same Get/Put/Reset/Detach meaning.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>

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

// The block a property call answers: each element is cleared, then the block
// freed.
class CVariantBlock {
public:
    CVariantBlock() = default;
    CVariantBlock(VARIANT* adopted, long count) : m_values(adopted), m_count(count) {}
    ~CVariantBlock() { Reset(); }
    CVariantBlock(CVariantBlock&& other) noexcept : m_values(other.m_values), m_count(other.m_count)
    {
        other.m_values = nullptr;
        other.m_count = 0;
    }
    CVariantBlock& operator=(CVariantBlock&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_count = other.m_count;
            m_values = other.Detach();
        }
        return *this;
    }
    CVariantBlock(const CVariantBlock&) = delete;
    CVariantBlock& operator=(const CVariantBlock&) = delete;

    VARIANT* Get() const { return m_values; }
    long Count() const { return m_count; }
    bool IsValid() const { return m_values != nullptr; }
    void Reset()
    {
        if (m_values) {
            for (long i = 0; i < m_count; ++i)
                VariantClear(&m_values[i]);
            CoTaskMemFree(m_values);
        }
        m_values = nullptr;
        m_count = 0;
    }
    // The two out-parameters of a property call; either frees what was held.
    VARIANT** Put()
    {
        Reset();
        return &m_values;
    }
    long* PutCount()
    {
        Reset();
        return &m_count;
    }
    // Gives the block up; the caller clears and frees it.
    VARIANT* Detach()
    {
        VARIANT* values = m_values;
        m_values = nullptr;
        m_count = 0;
        return values;
    }

private:
    VARIANT* m_values = nullptr;
    long m_count = 0;
};

class CPropVariant {
public:
    CPropVariant() { PropVariantInit(&m_value); }
    ~CPropVariant() { PropVariantClear(&m_value); }
    CPropVariant(CPropVariant&& other) noexcept : m_value(other.Detach()) {}
    CPropVariant& operator=(CPropVariant&& other) noexcept
    {
        if (this != &other) {
            PropVariantClear(&m_value);
            m_value = other.Detach();
        }
        return *this;
    }
    CPropVariant(const CPropVariant&) = delete;
    CPropVariant& operator=(const CPropVariant&) = delete;

    PROPVARIANT* Get() { return &m_value; }
    const PROPVARIANT* Get() const { return &m_value; }
    bool IsValid() const { return m_value.vt != VT_EMPTY; }
    void Reset() { PropVariantClear(&m_value); }
    PROPVARIANT* Put()
    {
        PropVariantClear(&m_value);
        return &m_value;
    }
    PROPVARIANT Detach()
    {
        const PROPVARIANT value = m_value;
        PropVariantInit(&m_value);
        return value;
    }

private:
    PROPVARIANT m_value;
};

} // namespace win
