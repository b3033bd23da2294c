#pragma once

#include "platform/time/datetime.h"

#include <QString>

class QObject;

namespace platform {
class Adodc;
struct ConnectionString;
} // namespace platform

namespace vacation {

// The record source of every window's vacation data control.
QString vacationRecordSource();

// A window's data control "adoDate" with the store's design settings, owned by parent.
platform::Adodc* createVacationDataControl(QObject* parent);

// Provider "Microsoft.Jet.OLEDB.4.0", data source " " + data folder + "/Database.mdb", security
// information not kept: the folder as the program reports it, so a root folder gives a doubled
// separator, left as it is.
platform::ConnectionString vacationConnectionString(const QString& dataFolder);

// Connects the control to Database.mdb in the data folder and runs its record source.
void OpenVacationStore(platform::Adodc& adoDate, const QString& dataFolder);

// Opens the store on the control and returns field Date of its first row as a date-time value.
// Run-time errors for a missing, locked or broken file, a missing table or field, no row, and a
// Null or unreadable date; each names the file.
platform::DateValue LoadVacationDate(platform::Adodc& adoDate, const QString& dataFolder);

// Fetches the rows afresh over the control's current connection string and writes the value into
// field Date of the first row. On failure nothing is written.
void SaveVacationDate(platform::Adodc& adoDate, platform::DateValue value);

} // namespace vacation
