// Test entry point: COM for the whole process, in the multithreaded apartment
// the plug-in is registered for ("Both").
#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int rc = RUN_ALL_TESTS();
    if (SUCCEEDED(hr))
        CoUninitialize();
    return rc;
}
