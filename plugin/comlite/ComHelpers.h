// The owners live in win/. This keeps the one name the fuzz harness still
// uses, with the address-of form it was written against.
#pragma once
#include "WinCom.h"

namespace comlite {

template <class T>
class CComPtr : public win::CComPtr<T> {
public:
    // Frees what was held, as win::CComPtr::Put() does.
    T** operator&() { return this->Put(); }
};

} // namespace comlite
