/*
 * Copies what a VARIANT block holds into a PropertyAnswer and then frees the block, so tests can
 * compare values after the memory is gone.
 */
#include "PropertyAnswer.h"
#include "PluginTest.h"

void TakeValues(PropertyAnswer& answer, VARIANT* values)
{
    answer.valueNull = values == nullptr;
    if (!values)
        return;
    answer.vt = values[0].vt;
    if (values[0].vt == VT_I4)
        answer.i4 = values[0].lVal;
    if (values[0].vt == VT_BSTR) {
        answer.textNull = values[0].bstrVal == nullptr;
        if (values[0].bstrVal)
            answer.text.assign(values[0].bstrVal, SysStringLen(values[0].bstrVal));
    }
    // A count of -1 or 0 still frees one value.
    FreeVariants(values, answer.count > 0 ? answer.count : 1);
}
