// A BSTR argument the test owns, freed when it goes.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>

class CBstrArg {
public:
    explicit CBstrArg(const std::wstring& text) : m_b(SysAllocString(text.c_str())) {}
    ~CBstrArg() { SysFreeString(m_b); }
    CBstrArg(const CBstrArg&) = delete;
    CBstrArg& operator=(const CBstrArg&) = delete;
    BSTR Get() const { return m_b; }

private:
    BSTR m_b;
};
