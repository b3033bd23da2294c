/*
 * Passes each registry call straight to the Windows ANSI registry functions, turning the
 * interface's integer handles into HKEYs and returning the system's status codes unchanged.
 */
#include <windows.h>

#include "registry.h"

namespace platform {

namespace {

HKEY toHandle(RegKey key) {
    // The predefined roots are 32-bit values that the system sign-extends to the width of a handle.
    if (key >= 0x80000000u && key <= 0x800000FFu)
        return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(key))));
    return reinterpret_cast<HKEY>(key);
}

} // namespace

int SystemRegistry::openKey(RegKey root, const QByteArray& subKey, quint32 options, quint32 access,
                            RegKey& key) {
    HKEY opened = nullptr;
    const LONG status = RegOpenKeyExA(toHandle(root), subKey.constData(), options, access, &opened);
    // A failed open reports key 0, as the interface requires.
    key = status == ERROR_SUCCESS ? reinterpret_cast<RegKey>(opened) : 0;
    return status;
}

int SystemRegistry::queryValue(RegKey key, const QByteArray& valueName, quint32& type, char* data,
                               quint32& size) {
    DWORD valueType = 0;
    // dataSize carries the buffer size in and the value's real size out, also when the result is
    // ERROR_MORE_DATA.
    DWORD dataSize = size;
    const LONG status = RegQueryValueExA(toHandle(key), valueName.constData(), nullptr, &valueType,
                                         reinterpret_cast<LPBYTE>(data), &dataSize);
    type = valueType;
    size = dataSize;
    return status;
}

int SystemRegistry::closeKey(RegKey key) {
    return RegCloseKey(toHandle(key));
}

} // namespace platform
