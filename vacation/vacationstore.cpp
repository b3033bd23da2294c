/*
 * Sets up and drives the data control that holds the vacation date. The record source takes rows
 * with a positive ID, and the connection points the Jet provider at Database.mdb in the data
 * folder. Loading and saving both work on the first row returned. SaveVacationDate only refreshes,
 * so it relies on a connection string that OpenVacationStore has already set.
 */
#include "vacationstore.h"

#include "platform/data/datacontrol.h"
#include "platform/data/variant.h"
#include "platform/error/runtimeerror.h"

#include <QDir>

using namespace platform;

namespace vacation {

QString vacationRecordSource() {
    // The query has no ORDER BY, so the store decides which matching row comes first for load and
    // save.
    return QStringLiteral("SELECT * FROM VacationDate WHERE ID > 0");
}

Adodc* createVacationDataControl(QObject* parent) {
    auto* adoDate = new Adodc(parent);
    adoDate->setObjectName(QStringLiteral("adoDate"));
    adoDate->setRecordSource(vacationRecordSource());
    return adoDate;
}

ConnectionString vacationConnectionString(const QString& dataFolder) {
    return {QStringLiteral("Microsoft.Jet.OLEDB.4.0"),
            QLatin1Char(' ') + dataFolder + QDir::separator() + QStringLiteral("Database.mdb"), false};
}

void OpenVacationStore(Adodc& adoDate, const QString& dataFolder) {
    adoDate.setConnectionString(vacationConnectionString(dataFolder));
    adoDate.Refresh();
}

DateValue LoadVacationDate(Adodc& adoDate, const QString& dataFolder) {
    OpenVacationStore(adoDate, dataFolder);
    adoDate.Recordset().MoveFirst();
    const Variant value = adoDate.Recordset().Fields(QStringLiteral("Date")).Value();
    try {
        return toDateValue(value);
    } catch (const RuntimeError& error) {
        // The conversion knows the value but not where it came from.
        throw RuntimeError(error.number(), QStringLiteral("%1 (field Date of the vacation row in '%2')")
                                               .arg(error.text(), adoDate.dataSource()));
    }
}

void SaveVacationDate(Adodc& adoDate, DateValue value) {
    // This refresh reuses the connection as it stands and sets no folder.
    adoDate.Refresh();
    adoDate.Recordset().MoveFirst();
    adoDate.Recordset().Fields(QStringLiteral("Date")) = Variant::fromDate(value);
    // Update commits the new field value to the first row.
    adoDate.Recordset().Update();
}

} // namespace vacation
