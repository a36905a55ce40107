# SPDX-License-Identifier: BSD-2-Clause
# Packages of what cmake --install puts in place. `cpack -G DEB` (it needs
# dpkg-deb) builds a Debian package the way the Debian tools check one: a
# stripped binary, a compressed manual page, the copyright file and the
# changelog (deb_files.cmake adds those to the staging tree).

set(CPACK_PACKAGE_NAME tcmd)
set(CPACK_PACKAGE_VENDOR "the tcmd authors")
set(CPACK_PACKAGE_CONTACT "the tcmd authors <tcmd@users.noreply.invalid>"
    CACHE STRING "Maintainer of the packages, as a name and a mail address")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "tcmd tells a FidoNet-technology mailer daemon what to do over its TCP\n"
    "control port: stop, rescan the outbound queue, reread the configuration,\n"
    "poll nodes, kill outbound mail, request or attach files, set node states,\n"
    "hang up a modem line, show what the daemon knows of a node, or list the\n"
    "outbound queue. Each run sends one request and exits with the daemon's\n"
    "status, so that scripts and cron jobs can act on it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies come from the binary's shared libraries (only libc) when
# dpkg-shlibdeps is at hand.
find_program(TCMD_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TCMD_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_TCMD_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_TCMD_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tcmd)
set(CPACK_TCMD_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TCMD_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_TCMD_ZSHDIR ${TCMD_ZSH_COMPLETION_DIR})
set(CPACK_TCMD_DATADIR ${CMAKE_INSTALL_DATADIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_files.cmake)

find_program(TCMD_DPKG_DEB dpkg-deb)
if(TCMD_DPKG_DEB)
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
