// The one shape of every owner in this folder: a move-only holder over a
// traits pair (the value that means "none" and the function that frees it).
// It frees what it holds when it goes, when it is reset and before it is
// filled again through Put(); Detach() hands the value on unfreed.
#pragma once

namespace win {

// Traits give `Type`, `None()`, `IsNone(value)` (where more than one value
// means none, as with handles) and `Free(value)`, which answers whether the
// free succeeded.
template <class Traits>
class CUniqueHolder {
public:
    using Type = typename Traits::Type;

    CUniqueHolder() = default;
    explicit CUniqueHolder(Type adopted) : m_value(adopted) {}
    ~CUniqueHolder() { Reset(); }
    CUniqueHolder(CUniqueHolder&& other) noexcept : m_value(other.Detach()) {}
    CUniqueHolder& operator=(CUniqueHolder&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    CUniqueHolder(const CUniqueHolder&) = delete;
    CUniqueHolder& operator=(const CUniqueHolder&) = delete;

    Type Get() const { return m_value; }
    Type operator->() const { return m_value; }
    bool IsValid() const { return !Traits::IsNone(m_value); }
    explicit operator bool() const { return IsValid(); }

    // Takes `adopted` and frees what was held before.
    void Reset(Type adopted = Traits::None())
    {
        const Type old = m_value;
        m_value = adopted;
        if (!Traits::IsNone(old))
            Traits::Free(old);
    }
    // Frees now, for a caller that must know the free worked (the close of a
    // written file can be where its last write fails); true when none was held.
    bool Close()
    {
        const Type value = Detach();
        return Traits::IsNone(value) || Traits::Free(value);
    }
    // Gives the value up; the caller frees it.
    Type Detach()
    {
        const Type value = m_value;
        m_value = Traits::None();
        return value;
    }
    // For an out-parameter: frees what was held, then lends the slot.
    Type* Put()
    {
        Reset();
        return &m_value;
    }
    // The same for the `void**` of QueryInterface and CoCreateInstance.
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

private:
    Type m_value = Traits::None();
};

// The "none" half of the traits for a value whose only none is null; a
// traits struct derives from it and adds Free.
template <class T>
struct CNullIsNone {
    using Type = T;
    static Type None() { return nullptr; }
    static bool IsNone(Type value) { return value == nullptr; }
};

} // namespace win
