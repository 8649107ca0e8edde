// Resource identifiers of the property handler's DLL.
#pragma once
#define IDR_XSQPROPERTYHANDLER 101
