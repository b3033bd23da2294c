#include "filereplace_internal.h"

#include <filesystem>

namespace platform {

// The system's rename replaces an existing file in one step (MoveFileEx with MOVEFILE_REPLACE_EXISTING).
Replaced putInPlace(const QString& complete, const QString& target) {
    std::error_code failed;
    std::filesystem::rename(complete.toStdWString(), target.toStdWString(), failed);
    if (failed)
        return {QString::fromLocal8Bit(failed.message()), Replaced::Gone};
    return {};
}

} // namespace platform
