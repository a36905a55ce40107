# SPDX-License-Identifier: BSD-2-Clause
# Run by CPack on the staging tree before it makes a package. For a Debian
# package it does what the Debian tools look for: adds the copyright file
# and the changelog, compresses them and the manual pages with gzip -9n (no
# name or time stamp in the header, so that the same tree gives the same
# package), strips the sections a plain strip leaves in the programs, and
# moves a zsh completion installed in site-functions (a tree configured
# without the package preset) to vendor-completions, where Debian's zsh
# looks for packaged ones.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(src ${CPACK_TCMD_SOURCE_DIR}/packaging)
set(doc ${root}/${CPACK_TCMD_DOCDIR})

# The changelog's newest entry must name the version being packaged.
file(STRINGS ${src}/changelog head LIMIT_COUNT 1)
if(NOT head MATCHES "^tcmd \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for version "
                      "${CPACK_PACKAGE_VERSION}: ${head}")
endif()

file(MAKE_DIRECTORY ${doc})
file(COPY ${src}/copyright DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(COPY ${src}/changelog DESTINATION ${doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

file(GLOB_RECURSE pages ${root}/${CPACK_TCMD_MANDIR}/*.[1-9])
foreach(f ${doc}/changelog ${pages})
  execute_process(COMMAND gzip -9nf ${f} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${f} failed")
  endif()
endforeach()

file(GLOB programs ${root}/${CPACK_TCMD_BINDIR}/*)
foreach(f ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${f}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip ${f} failed")
  endif()
endforeach()

if(CPACK_TCMD_ZSHDIR STREQUAL "${CPACK_TCMD_DATADIR}/zsh/site-functions")
  set(site ${root}/${CPACK_TCMD_ZSHDIR})
  set(vendor ${root}/${CPACK_TCMD_DATADIR}/zsh/vendor-completions)
  file(GLOB completions ${site}/*)
  file(MAKE_DIRECTORY ${vendor})
  foreach(f ${completions})
    get_filename_component(name ${f} NAME)
    file(RENAME ${f} ${vendor}/${name})
  endforeach()
  file(REMOVE_RECURSE ${site})
endif()
