# cmake --install <build> [--prefix DIR] installs the program (GNUInstallDirs layout); cpack -G DEB
# makes a Debian package of the same files, its dependencies found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME quendral-zedi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live camera pictures and weather of Quendral")
# The long description as the package shows it: lines of at most 80 characters, paragraphs apart.
set(CPACK_PACKAGE_DESCRIPTION "Shows the city of Quendral on the desktop: four live camera pictures
and the current weather banner, a large view of the camera picked, and the
time left until the next vacation, counted down to the minute.

The pictures are fetched over HTTP or HTTPS, through the proxies the desktop
names, each shown as soon as it arrives with the time it was made, and kept
as files. The cameras may be the built-in Quendral ones or any the user sets
in the Cameras dialog; File, Refresh Every fetches them again on their own.")
set(CPACK_PACKAGE_CONTACT "Quendral Zedi developers <developers@quendral.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opening the forecast page goes through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
# The windowing system plugins, which no library the program links names; the authorities https
# addresses are checked against.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, ca-certificates")
# The system-information programs "System Info..." starts, the desktops' own first.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-system-monitor | kinfocenter | plasma-systemmonitor | xfce4-taskmanager \
| mate-system-monitor | lxtask | hardinfo | cpu-x")
set(CPACK_STRIP_FILES ON)
include(CPack)
