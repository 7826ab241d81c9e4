# Installing and packaging: `cmake --install build` (GNU directory layout) and
# `make package` (a Debian package built by CPack).
#
#   bin/            tambrix-server, tambrix-send, tambrix-check, tambrix-render, tambrix-import
#   libexec/        tambrix-prepare-home (run by the user service)
#   share/tambrix/demo-home/     the demo home, with the kit synthesised at build
#   share/doc/tambrix/           the guide and the README
#   share/man/man1/              the man pages
#   lib/systemd/user/            tambrix.service
include(GNUInstallDirs)

set(TAMBRIX_DEMO_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tambrix/demo-home)
# systemd looks for user units in lib/systemd/user below /usr and /usr/local;
# not CMAKE_INSTALL_LIBDIR, which is lib/<multiarch> on Debian.
set(TAMBRIX_SYSTEMD_USER_UNIT_DIR lib/systemd/user CACHE STRING
    "Where tambrix.service is installed, relative to the prefix")

install(TARGETS tambrix-server tambrix-send tambrix-check tambrix-render tambrix-import
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The demo home as the sources have it, with the kit the build synthesised.
# Not the build tree's copy of the settings: `make run` may have stored
# another preset in it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/home/ DESTINATION ${TAMBRIX_DEMO_INSTALL_DIR})
install(DIRECTORY ${TAMBRIX_DEMO_HOME}/drums/kit DESTINATION ${TAMBRIX_DEMO_INSTALL_DIR}/drums)

install(FILES ${PROJECT_SOURCE_DIR}/docs/configuration.md ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Man pages are installed compressed, as Debian has them (gzip -n: no name or
# time in the file, so the package comes out the same at every build).
set(man_pages)
foreach(page tambrix-server.1 tambrix-send.1 tambrix-check.1 tambrix-render.1 tambrix-import.1)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/packaging/man/${page} ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/${page}
    VERBATIM)
  list(APPEND man_pages ${compressed})
endforeach()
add_custom_target(tambrix_man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The helper finds the demo home relative to itself, so it works wherever the
# tree is installed or unpacked.
file(RELATIVE_PATH TAMBRIX_LIBEXEC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBEXECDIR} /prefix)
set(TAMBRIX_DEMO_RELATIVE ${TAMBRIX_DEMO_INSTALL_DIR})
configure_file(${PROJECT_SOURCE_DIR}/packaging/systemd/tambrix-prepare-home.in
               ${CMAKE_BINARY_DIR}/packaging/tambrix-prepare-home @ONLY)
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/tambrix-prepare-home DESTINATION ${CMAKE_INSTALL_LIBEXECDIR})

# systemd wants absolute paths in a unit, and the prefix is only known when
# installing: CPack installs with its own prefix (/usr), cmake --install with
# --prefix or CMAKE_INSTALL_PREFIX. So the unit is written at install time.
install(CODE "
  set(TAMBRIX_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(TAMBRIX_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
  set(TAMBRIX_DOCDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/systemd/tambrix.service.in\"
                 \"${CMAKE_BINARY_DIR}/packaging/tambrix.service\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/packaging/tambrix.service DESTINATION ${TAMBRIX_SYSTEMD_USER_UNIT_DIR})

# The Debian package. Its dependencies are what dpkg-shlibdeps finds the
# installed programs linked against: the runtime libraries, never -dev.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tambrix)
set(CPACK_PACKAGE_VERSION 1.5fix)
set(CPACK_PACKAGE_CONTACT "Tambrix server developers <tambrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "server for the Tambrix drum-pad app: plays its pads as sound or MIDI")
set(CPACK_PACKAGE_DESCRIPTION
    "The Tambrix server turns the pads of the Tambrix app on a phone, sent over UDP, into samples played by its own software mixer (PulseAudio, ALSA, JACK) or into MIDI messages (ALSA or JACK MIDI). It also serves a pad page that any browser on the network can play, and listens to OSC controllers. Comes with a demo drum kit, tambrix-send (a pad controller on the command line), tambrix-check (names every mistake of a kit before it is played), tambrix-render (a step pattern through a preset into a sound file), tambrix-import (Hydrogen drum kits made into presets) and a systemd user service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JACK output and JACK MIDI need a JACK server only when asked for.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)
