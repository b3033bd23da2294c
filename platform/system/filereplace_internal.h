#pragma once

#include <QString>

namespace platform {

// How a complete file was put in another's place.
struct Replaced {
    QString failure; // empty when it was
    // Where the file it replaced went: nowhere (none was there, or it is gone), or to the complete
    // file's old name, for the caller to remove.
    enum OldFile { Gone, TemporaryName } oldFileAt = Gone;
};

// Puts the file at complete in target's place in one step.
Replaced putInPlace(const QString& complete, const QString& target);

} // namespace platform
