/*
 * Reads and writes the camera list and the refresh interval in an INI settings file.
 * readCameraList starts from the built-in values and overlays each group's non-empty Address and
 * Place. It then checks each source and gives any bad one a problem sentence naming the file and
 * the source. writeCameraList and writeRefreshEvery both go through changeSettings, which reads
 * the file first, applies the change through QSettings and syncs it. Sources are numbered 1 to
 * SourceCount, with ForecastNumber one past them; group and settingOf route that last number to
 * the forecast.
 */
#include "cameralist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <limits>

namespace camera {

namespace {

const QString kAddress = QStringLiteral("Address");
const QString kPlace = QStringLiteral("Place");
const QString kRefreshEvery = QStringLiteral("Refresh/Every");

// Number 5 (SourceCount) is [Weather], 6 is [Forecast], and 1 to 4 become [Camera1] to [Camera4].
QString group(int number) {
    if (number == ForecastNumber)
        return QStringLiteral("Forecast");
    if (number == SourceCount)
        return QStringLiteral("Weather");
    return QStringLiteral("Camera%1").arg(number);
}

// Only the cameras 1 to 4 have a place, so Place is neither read nor written for the banner or the
// forecast.
bool hasPlace(int number) {
    return number < SourceCount;
}

// A value as the user wrote it. The INI format reads an unquoted value holding commas as a list, as it
// would a written one; an address or a place is one text, so the list is joined again. A comma
// followed by a space, as a place is written, keeps its space.
QString text(const QVariant& value, bool place) {
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(place ? QStringLiteral(", ") : QStringLiteral(","));
    // A plain value is trimmed, so an all-blank value becomes empty and counts as not set.
    return value.toString().trimmed();
}

// Bytes of the file that are not UTF-8 are read as U+FFFD, which nobody writes into an address.
bool notUtf8(const QString& value) {
    return value.contains(QChar::ReplacementCharacter);
}

SourceSetting builtIn(int number) {
    if (number == ForecastNumber)
        return {QString::fromLatin1(kForecastURL), {}, {}};
    // source() indexes only 1 to 5, so the forecast must be handled before it; the banner's null
    // place is never read because hasPlace is false for it.
    const CameraSource& shown = source(number);
    return {QString::fromLatin1(shown.address),
            hasPlace(number) ? QString::fromUtf8(shown.place) : QString(),
            {}};
}

SourceSetting& settingOf(CameraList& list, int number) {
    // Both overloads send ForecastNumber to the forecast field and 1 to 5 to sources; any other
    // number throws from std::array::at.
    return number == ForecastNumber ? list.forecast : list.source(number);
}

const SourceSetting& settingOf(const CameraList& list, int number) {
    return number == ForecastNumber ? list.forecast : list.source(number);
}

QString problemIn(const QString& key, int number, const QString& fault) {
    // Example: problemIn("Address", 2, "has no host name") gives "The address in quendral-zedi.ini
    // for Camera TWO has no host name".
    return QStringLiteral("The %1 in %2 for %3 %4")
        .arg(key.toLower(), QString::fromLatin1(kSettingsFileName), sourceName(number), fault);
}

} // namespace

// Numbers 1 to 6 get built-in values with empty problems, and fileProblem stays empty.
CameraList CameraList::quendral() {
    CameraList list;
    for (int number = 1; number <= ForecastNumber; ++number)
        settingOf(list, number) = builtIn(number);
    return list;
}

QString sourceName(int number) {
    if (number == ForecastNumber)
        return QStringLiteral("the forecast page");
    if (number == SourceCount)
        return QStringLiteral("the weather banner");
    return QString::fromUtf8(source(number).heading);
}

QString addressFault(const QString& address) {
    // The first fault found is the one reported, so an address that is both not UTF-8 and not http
    // is reported as not UTF-8.
    if (notUtf8(address))
        return QStringLiteral("is not UTF-8 text");
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("is not an http or https address");
    if (!url.isValid())
        return QStringLiteral("is not a valid address");
    if (url.host().isEmpty())
        return QStringLiteral("has no host name");
    return {};
}

CameraList readCameraList(const QString& path) {
    CameraList list = CameraList::quendral();
    const QFileInfo file(path);
    // A missing file is not a problem: the built-in list is returned as it is.
    if (!file.exists())
        return list;
    QFile probe(path);
    // The file is opened only to learn whether it can be read. A folder or a failed open gives
    // every source the file problem, so none is fetched, and marks the list unreadable.
    if (file.isDir() || !probe.open(QIODevice::ReadOnly)) {
        const QString reason = file.isDir() ? QStringLiteral("it is a folder") : probe.errorString();
        list.fileProblem = QStringLiteral("The settings file %1 cannot be read: %2").arg(path, reason);
        list.unreadable = true;
        for (int number = 1; number <= ForecastNumber; ++number)
            settingOf(list, number).problem = list.fileProblem;
        return list;
    }
    probe.close();

    QSettings settings(path, QSettings::IniFormat);
    // After a format error the keys that were parsed are still read; only fileProblem records the
    // loss.
    if (settings.status() == QSettings::FormatError)
        list.fileProblem =
            QStringLiteral("The settings file %1 has lines that are not settings; they were left out")
                .arg(path);
    for (int number = 1; number <= ForecastNumber; ++number) {
        SourceSetting& setting = settingOf(list, number);
        settings.beginGroup(group(number));
        // A missing or empty key keeps the built-in value set by quendral.
        if (const QString address = text(settings.value(kAddress), false); !address.isEmpty())
            setting.address = address;
        if (hasPlace(number))
            if (const QString place = text(settings.value(kPlace), true); !place.isEmpty())
                setting.place = place;
        settings.endGroup();
        // The check runs on the final value, built-in or read, and a source gets at most one
        // problem: an address fault wins over a place fault.
        if (const QString fault = addressFault(setting.address); !fault.isEmpty())
            setting.problem = problemIn(kAddress, number, fault);
        else if (notUtf8(setting.place))
            setting.problem = problemIn(kPlace, number, QStringLiteral("is not UTF-8 text"));
    }
    return list;
}

namespace {

// Makes the file's folder when needed, changes the file as change says, keeping its other groups and
// keys, and writes it whole under another name before putting it in place of the old one. A file that
// cannot be read is not written over. Returns why the file was not written, or nothing.
QString changeSettings(const QString& path, const std::function<void(QSettings&)>& change) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
    // The file is read first only to decide whether it may be written; the values read are not
    // used.
    if (const CameraList before = readCameraList(path); before.unreadable)
        return before.fileProblem;
    QSettings settings(path, QSettings::IniFormat);
    change(settings);
    settings.sync();
    // The status after sync tells whether the whole file was written.
    if (settings.status() == QSettings::NoError)
        return {};
    // Whether the folder is writable only picks the words of the message.
    const QString reason = QFileInfo(folder).isWritable() ? QStringLiteral("the file cannot be replaced")
                                                          : QStringLiteral("the folder cannot be written");
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

} // namespace

QString writeCameraList(const QString& path, const CameraList& list) {
    return changeSettings(path, [&list](QSettings& settings) {
        const auto keep = [&settings](const QString& key, const QString& value, const QString& builtInValue) {
            // A blank value or one equal to the built-in one is removed, so reading the file back
            // gives the same list.
            if (value.trimmed().isEmpty() || value == builtInValue)
                settings.remove(key);
            else
                settings.setValue(key, value);
        };
        for (int number = 1; number <= ForecastNumber; ++number) {
            const SourceSetting& setting = settingOf(list, number);
            const SourceSetting defaults = builtIn(number);
            settings.beginGroup(group(number));
            keep(kAddress, setting.address, defaults.address);
            if (hasPlace(number))
                keep(kPlace, setting.place, defaults.place);
            settings.endGroup();
        }
    });
}

int readRefreshEvery(const QString& path) {
    // A missing file, a folder or a file that cannot be opened all give 0, Off.
    if (const QFileInfo file(path); !file.exists() || file.isDir() || !QFile(path).open(QIODevice::ReadOnly))
        return 0;
    const QSettings settings(path, QSettings::IniFormat);
    bool number = false;
    // Example: "5" is clamped up to 10, while "abc", "0" and "-3" give 0, and a value above the
    // int range is clamped to its largest value.
    const qlonglong seconds = text(settings.value(kRefreshEvery), false).toLongLong(&number);
    if (!number || seconds <= 0)
        return 0;
    return int(std::clamp<qlonglong>(seconds, kShortestRefreshEvery, std::numeric_limits<int>::max()));
}

QString writeRefreshEvery(const QString& path, int seconds) {
    return changeSettings(path, [seconds](QSettings& settings) {
        // Zero or a negative value removes the key, which readRefreshEvery reads as Off.
        if (seconds > 0)
            settings.setValue(kRefreshEvery, seconds);
        else
            settings.remove(kRefreshEvery);
    });
}

} // namespace camera
