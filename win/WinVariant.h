// Owners of VARIANTs: one on its own, a PROPVARIANT (the shell's value), and
// a CoTaskMem array of VARIANTs handed over with its count. A value is not a
// handle, and the array carries a count, so none is a CUniqueHolder; all keep
// its Get/Put/Reset/Detach meaning, and the two single values are one
// template over a traits pair as the holders are.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <propidl.h>

namespace win {

// One value that owns what it holds, over a traits pair: how a value is made
// empty the first time (`Init`) and how what it holds is freed (`Clear`,
// which leaves it empty).
template <class Traits>
class CValueHolder {
public:
    using Value = typename Traits::Value;

    CValueHolder() { Traits::Init(m_value); }
    ~CValueHolder() { Traits::Clear(m_value); }
    CValueHolder(CValueHolder&& other) noexcept : m_value(other.Detach()) {}
    CValueHolder& operator=(CValueHolder&& other) noexcept
    {
        if (this != &other) {
            Traits::Clear(m_value);
            m_value = other.Detach();
        }
        return *this;
    }
    CValueHolder(const CValueHolder&) = delete;
    CValueHolder& operator=(const CValueHolder&) = delete;

    Value* Get() { return &m_value; }
    const Value* Get() const { return &m_value; }
    Value* operator->() { return &m_value; }
    bool IsValid() const { return m_value.vt != VT_EMPTY; }
    // Clears what was held (the value is empty afterwards).
    void Reset() { Traits::Clear(m_value); }
    // For an out-parameter: clears what was held, then lends the value.
    Value* Put()
    {
        Traits::Clear(m_value);
        return &m_value;
    }
    // Gives the value up, leaving this one empty; the caller clears it.
    Value Detach()
    {
        const Value value = m_value;
        Traits::Init(m_value);
        return value;
    }

private:
    Value m_value;
};

struct VariantTraits {
    using Value = VARIANT;
    // Zeroed first, so no stale byte travels with a copy of the whole VARIANT.
    static void Init(VARIANT& value)
    {
        ZeroMemory(&value, sizeof value);
        VariantInit(&value);
    }
    static void Clear(VARIANT& value) { VariantClear(&value); }
};

struct PropVariantTraits {
    using Value = PROPVARIANT;
    static void Init(PROPVARIANT& value) { PropVariantInit(&value); }
    static void Clear(PROPVARIANT& value) { PropVariantClear(&value); }
};

using CVariant = CValueHolder<VariantTraits>;
using CPropVariant = CValueHolder<PropVariantTraits>;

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

} // namespace win
