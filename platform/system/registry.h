#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace platform {

// A registry key handle; predefined roots are the platform's 32-bit root values.
using RegKey = quintptr;

// The platform's own codes for roots, value types and call results.
namespace reg {
constexpr RegKey LocalMachine = 0x80000002;
constexpr quint32 TypeSz = 1;
constexpr quint32 TypeDword = 4;
constexpr int Success = 0;
constexpr int FileNotFound = 2;
constexpr int InvalidHandle = 6;
constexpr int MoreData = 234;
} // namespace reg

// The registry's three reading calls. Names and data are 8-bit text in the system's code page.
class Registry {
public:
    virtual ~Registry() = default;

    // Opens subKey under root with the given options and access rights; key is 0 unless it opened.
    virtual int openKey(RegKey root, const QByteArray& subKey, quint32 options, quint32 access,
                        RegKey& key) = 0;
    // Copies the value's data into data (size bytes on entry) and sets type and size to what the value
    // holds. Data larger than size give reg::MoreData, with size set to what would be needed.
    virtual int queryValue(RegKey key, const QByteArray& valueName, quint32& type, char* data,
                           quint32& size) = 0;
    virtual int closeKey(RegKey key) = 0;
};

// The system's registry: the registry itself on Windows; elsewhere, where the system keeps none, a
// registry without keys.
class SystemRegistry final : public Registry {
public:
    int openKey(RegKey root, const QByteArray& subKey, quint32 options, quint32 access, RegKey& key) override;
    int queryValue(RegKey key, const QByteArray& valueName, quint32& type, char* data,
                   quint32& size) override;
    int closeKey(RegKey key) override;
};

} // namespace platform
