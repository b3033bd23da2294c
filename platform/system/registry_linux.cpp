#include "registry.h"

namespace platform {

// This system keeps no registry: no key exists.

int SystemRegistry::openKey(RegKey, const QByteArray&, quint32, quint32, RegKey& key) {
    key = 0;
    return reg::FileNotFound;
}

int SystemRegistry::queryValue(RegKey, const QByteArray&, quint32&, char*, quint32&) {
    return reg::InvalidHandle;
}

int SystemRegistry::closeKey(RegKey) {
    return reg::InvalidHandle;
}

} // namespace platform
