#include "vacationstore.h"

#include "platform/app.h"
#include "platform/datacontrol.h"
#include "platform/runtimeerror.h"
#include "platform/variant.h"

#include <QDir>

using namespace platform;

namespace vacation {

QString vacationRecordSource() {
    return QStringLiteral("SELECT * FROM VacationDate WHERE ID > 0");
}

Adodc* createVacationDataControl(QObject* parent) {
    auto* adoDate = new Adodc(parent);
    adoDate->setObjectName(QStringLiteral("adoDate"));
    adoDate->setRecordSource(vacationRecordSource());
    return adoDate;
}

QString vacationConnectionString() {
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source= ") + App::Path() +
           QDir::separator() + QStringLiteral("Database.mdb;Persist Security Info=False");
}

void OpenVacationStore(Adodc& adoDate) {
    adoDate.setConnectionString(vacationConnectionString());
    adoDate.Refresh();
}

DateValue LoadVacationDate(Adodc& adoDate) {
    OpenVacationStore(adoDate);
    adoDate.Recordset().MoveFirst();
    const Variant value = adoDate.Recordset().Fields(QStringLiteral("Date")).Value();
    try {
        return CDate(value);
    } catch (const RuntimeError& error) {
        // The conversion knows the value but not where it came from.
        throw RuntimeError(error.number(), QStringLiteral("%1 (field Date of the vacation row in '%2')")
                                               .arg(error.text(), adoDate.DataSource()));
    }
}

void SaveVacationDate(Adodc& adoDate, DateValue value) {
    adoDate.Refresh();
    adoDate.Recordset().MoveFirst();
    adoDate.Recordset().Fields(QStringLiteral("Date")) = Variant::fromDate(value);
    adoDate.Recordset().Update();
}

} // namespace vacation
