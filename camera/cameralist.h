#pragma once

#include "camerasources.h"

#include <QString>

#include <array>

namespace camera {

// The settings file that holds the user's camera list, in the settings folder.
inline constexpr const char* kSettingsFileName = "quendral-zedi.ini";

// Where one source is fetched from and, for a camera, the place it shows.
struct SourceSetting {
    // As the user wrote it, a user name and password included: shown only through
    // platform::addressForDisplay.
    QString address;
    QString place; // cameras only
    // Why the source cannot be fetched as set, a sentence naming the file and the source; empty when
    // it can.
    QString problem;

    bool operator==(const SourceSetting&) const = default;
};

// Sources 1 to 5 (the four cameras, then the weather banner) and the forecast page, as the user set
// them in the settings file or, where the file says nothing, the built-in Quendral values.
struct CameraList {
    std::array<SourceSetting, SourceCount> sources;
    SourceSetting forecast;
    // Why the file as a whole could not be read, or was read only in part; empty when it was read.
    QString fileProblem;
    // A file that exists but cannot be read: writing over it would lose whatever else it holds.
    bool unreadable = false;

    const SourceSetting& source(int number) const { return sources.at(std::size_t(number - 1)); }
    SourceSetting& source(int number) { return sources.at(std::size_t(number - 1)); }

    static CameraList quendral();
};

// The settings file's groups and keys: [Camera1] to [Camera4] with Address and Place, [Weather] and
// [Forecast] with Address. A missing file, key or empty value means the built-in value. Never throws:
// a value that cannot be used gives its source a problem and leaves the others as they are.
CameraList readCameraList(const QString& path);

// Writes the list's addresses and places into the file in one step, making its folder when needed;
// other groups and keys stay. A value equal to the built-in one is taken out, so that the built-in
// value is used. Returns why the file was not written, or nothing.
QString writeCameraList(const QString& path, const CameraList& list);

// The [Refresh] group's Every: seconds between timed refreshes of the wall, 0 for Off. A missing file
// or key, 0, a negative value or text that is not a whole number is Off; 1 to 9 are taken as 10, the
// shortest interval. Never throws.
inline constexpr int kShortestRefreshEvery = 10;
int readRefreshEvery(const QString& path);

// Writes Every into the file, keeping its other groups and keys, making its folder when needed; Off
// takes the key out. Returns why the file was not written, or nothing.
QString writeRefreshEvery(const QString& path, int seconds);

// Why an address cannot be fetched, as the end of a sentence ("is not an http or https address"), or
// nothing.
QString addressFault(const QString& address);

// "Camera ONE" to "Camera FOUR", "the weather banner"; number 6 is "the forecast page".
QString sourceName(int number);
inline constexpr int ForecastNumber = SourceCount + 1;

} // namespace camera
