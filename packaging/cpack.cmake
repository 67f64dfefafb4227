# The .deb (scripts/package.sh: cpack --config build-deb/CPackConfig.cmake). Everything that
# `cmake --install` puts under the prefix goes under /usr. The dependencies on shared libraries
# (libpng and libsndfile through the executables, FFmpeg's through the video module, SDL2 and
# SoundTouch through the window module, and whatever the hosts link later) are found by
# dpkg-shlibdeps from the executables and the modules themselves. The modules' directory is not
# one of the dynamic loader's, so CPack adds no ldconfig to the package's scripts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KIT_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ZEPHYRIA")
set(CPACK_PACKAGE_CONTACT "${KIT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "five DOS demos and a text lister by ZEPHYRIA, on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION "Five classic DOS programs by ZEPHYRIA, run on an emulated IBM PC
with a VGA and a Sound Blaster, in a window with sound:
 - TAPESTRY, a credits scroller over a starfield, with music;
 - SKIMMER, a text-file lister in a small font;
 - FIGURES, line figures that morph into one another;
 - Opaline, a picture animated only through its palette;
 - Colossus, a scroller in big letters with a split screen and music.
Each also runs headless, with scripted keys, screenshots and a WAV of its
sound.")
# Installed with DESTDIR, so that the install scripts see the real prefix (the desktop entries
# name /usr/bin/...).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The package's directories 0755 whatever the umask (its files are 0644 and 0755 already).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_directories.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps that section for programs in /usr/games, and these are in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SKIMMER's desktop entry asks for a file in one of these when it is given none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "zenity | kdialog")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
