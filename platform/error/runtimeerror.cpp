/*
 * Builds a run-time error, composing once the text that what() returns.
 */
#include "runtimeerror.h"

namespace platform {

RuntimeError::RuntimeError(int number, QString text)
    : m_number(number), m_text(std::move(text)),
      m_what(QStringLiteral("Run-time error '%1': %2").arg(number).arg(m_text).toStdString()) {}

} // namespace platform
