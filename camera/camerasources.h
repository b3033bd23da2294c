#pragma once

#include <array>

namespace camera {

// One picture source of the camera wall: where it is fetched, the file it is kept in, the controls
// that fetch and show it, and the words the user sees for it.
struct CameraSource {
    const char* address;     // the built-in Quendral address: "http://" host and path
    const char* captureFile; // capture file name; it says nothing of the format of its bytes
    const char* inetControl; // the HTTP client control that fetches it
    const char* control;     // the picture control that shows it
    const char* heading;     // the label above a thumbnail; none for the banner
    const char* place;       // the place a camera shows, caption of the enlarged camera; none for the banner
    const char* unavailable; // drawn when there is no usable picture
    const char* placeLabel;  // the label under a thumbnail that names the place; none for the banner
};

inline constexpr int SourceCount = 5;

// Sources 1 to 4 are the cameras, 5 the weather banner.
inline constexpr std::array<CameraSource, SourceCount> kSources = {{
    {"http://cams.quendral.example/ec_metros/nevada/quendral/mgm.jpg", "capture1.gif", "inetLV1", "imgLV1",
     "Camera ONE", "MGM Grand Hotel/Casino", "Camera ONE unavailable", "lblMGM"},
    {"http://198.51.100.23/strato/strato.jpg", "capture2.gif", "inetLV2", "imgLV2", "Camera TWO",
     "Stratosphere Hotel/Casino", "Camera TWO unavailable", "lblStratosphere"},
    {"http://198.51.100.23/sunset/sunset.jpg", "capture3.gif", "inetLV3", "imgLV3", "Camera THREE",
     "Rainbow Curve", "Camera THREE unavailable", "lblRainbowCurve"},
    {"http://cams.quendral.example/ec_metros/nevada/quendral/paris.jpg", "capture4.gif", "inetLV4", "imgLV4",
     "Camera FOUR", "Paris Hotel/Casino", "Camera FOUR unavailable", "lblParis"},
    {"http://banner.quendral-weather.example/banner/infobox/US/NV/Quendral.gif", "capture5.gif",
     "inetWeather", "imgWeather", nullptr, nullptr, "Weather unavailable", nullptr},
}};

// Source 1..5.
constexpr const CameraSource& source(int number) {
    return kSources.at(static_cast<std::size_t>(number - 1));
}

// The forecast page the banner opens.
inline constexpr const char* kForecastURL =
    "http://www.quendral-weather.example/weather/local/USNV0049"
    "?x=20&lswe=Quendral%2C+NV&lswa=WeatherLocalUndeclared&whatprefs=&y=12";

} // namespace camera
