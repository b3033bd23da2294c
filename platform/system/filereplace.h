#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Writes bytes to a file of their own beside path, then puts it in path's place in one step, so that
// path is never seen half written: it holds the old bytes or the new ones. The file is not forced to
// the disk, which suits a cache; nor is the system made to allocate its blocks at once, where it would
// do so for a file renamed over another. Returns the cause of a failure, or an empty text; a failure
// leaves path as it was.
QString replaceFile(const QString& path, const QByteArray& bytes);

} // namespace platform
