# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: `cmake --build --preset release --target package` (or cpack in any build
# folder) makes tumblewick_<version>_<arch>.deb. Its library dependencies are read from the
# binaries (dpkg-shlibdeps); what the program finds at run time without linking it is named here.
set(TUMBLEWICK_MAINTAINER "Tumblewick developers <tumblewick@example.org>"
    CACHE STRING "The Debian package's maintainer, \"Name <address>\"")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tumblewick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TUMBLEWICK_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# The voice model is read from its data folder; the document opener and the CHM viewer are
# programs the desktop service starts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pocketsphinx-en-us, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop assistant with two animated, talking characters")
# The synopsis above; CPack indents these lines and marks the empty one as a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Tumblewick puts two animated characters, Wick and Tumble, on the desktop. They
greet you, tell you the time, read the tip of the day, your notes and the
clipboard aloud with eSpeak NG and speech balloons, tell jokes, and look after
your address book and your favourite applications. Commands come from each
character's pop-up menu or, with PocketSphinx, by voice.

It loads Microsoft Agent 2.x character files (.acs); tumblewick-acs inspects,
checks and builds them.")
include(CPack)
