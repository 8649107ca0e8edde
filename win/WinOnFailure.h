// The one undo-on-failure guard: runs its action when its scope is left by an
// exception of any type (a raised HRESULT, an allocation failure), never when
// the scope ends normally. Declared right after the step the action undoes,
// so it covers exactly the part of an operation that must undo it. The
// action runs while the exception unwinds, so it must raise nothing.
#pragma once
#include <exception>
#include <utility>

namespace win {

template <class Action>
class COnFailure {
public:
    explicit COnFailure(Action action) : m_action(std::move(action)), m_iUnwinding(std::uncaught_exceptions()) {}
    ~COnFailure()
    {
        // More exceptions in flight than at construction: this scope is being
        // left by one (a guard made while another unwinds counts only its own).
        if (std::uncaught_exceptions() > m_iUnwinding)
            m_action();
    }
    COnFailure(const COnFailure&) = delete;
    COnFailure& operator=(const COnFailure&) = delete;

private:
    Action m_action;
    const int m_iUnwinding;
};

} // namespace win
