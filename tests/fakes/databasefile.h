#pragma once

#include <QString>

// Direct access to a database file, beside the program's own data control, for tests that set up
// or check what the file holds.
QString storedVacationDate(const QString& path); // the Date text of the first row with ID > 0
void execOnDatabase(const QString& path, const char* sql);
