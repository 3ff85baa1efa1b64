# The Debian package, made by CPack from the install rules by scripts/package, which puts the
# program in /usr/games as the distribution wants of a game (-DCMAKE_INSTALL_BINDIR=games). Its
# dependencies are read off the program by dpkg-shlibdeps, so it asks for Qt's run-time libraries
# and nothing a build needs; to them is added the package of Qt's translations, whose Russian
# texts the program loads at start (Qt's context menus and buttons).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR Tovrenik)
set(CPACK_PACKAGE_CONTACT "Tovrenik <kelvaro@tovrenik.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mine field with three sizes of mine")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Kelvaro is a mine field puzzle whose mines come in three sizes, of the\n"
  "powers 1, 2 and 3. An opened cell shows the sum of the powers of the mines\n"
  "around it, from 0 to 24, and the player marks each closed cell with the\n"
  "size of mine believed under it. The game has three fixed field sizes and a\n"
  "custom one, and keeps the ten best times of each fixed size.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kelvaro_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tovrenik.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Recommended, which apt installs by default all the same: Qt's translations, for Qt's own texts
# in Russian (without them they stay English), and Qt's wayland platform, so that a Wayland
# desktop runs the game natively (without it Qt goes through XWayland).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Every folder of the package belongs to the system; the package owns only its files.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
