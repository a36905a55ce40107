# SPDX-License-Identifier: BSD-2-Clause
# The locales the terminal and text tests run in, built with localedef into
# the build tree (no root needed); the tests point LOCPATH at it.
#
# Included from the project, it adds the target tcmd_test_locales, which
# builds them into TCMD_TEST_LOCALES. Set TCMD_LOCALEDEF to the localedef to
# run and TCMD_LOCALEDEF_FLAGS to what it needs more, such as --big-endian
# for a big-endian target whose tests run on another machine's localedef
# output.
#
# Run as a script (cmake -DCONFIG=file -P test_locales.cmake), it builds each
# of LOCALES (SOURCE.CHARMAP: localedef -i SOURCE -f CHARMAP) into DIR/NAME.
# It never fails: where a locale cannot be built (no localedef, no locale
# sources, as without Debian's locales package), DIR/NAME.why says why, and
# the tests that need it skip with that line.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  find_program(TCMD_LOCALEDEF localedef DOC "localedef, for the test locales")
  set(TCMD_LOCALEDEF_FLAGS "" CACHE STRING
      "More localedef arguments for the test locales (e.g. --big-endian)")
  set(TCMD_TEST_LOCALES ${PROJECT_BINARY_DIR}/locales)
  # With a UTF-8 one, one whose C library maps bytes above 0x7F, and
  # multibyte ones that are not UTF-8.
  set(locales ru_RU.IBM866 ru_RU.KOI8-R ru_RU.ISO-8859-5 el_GR.ISO-8859-7 C.UTF-8
      en_US.ISO-8859-1 ja_JP.EUC-JP zh_CN.GB18030 zh_CN.GBK)
  # Written only when it changes, so that new flags build them again.
  file(CONFIGURE OUTPUT ${TCMD_TEST_LOCALES}/config.cmake CONTENT [[
set(LOCALEDEF "@TCMD_LOCALEDEF@")
set(FLAGS "@TCMD_LOCALEDEF_FLAGS@")
set(DIR "@TCMD_TEST_LOCALES@")
set(LOCALES "@locales@")
]] @ONLY)
  add_custom_command(OUTPUT ${TCMD_TEST_LOCALES}/stamp
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${TCMD_TEST_LOCALES}/config.cmake
      -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE} ${TCMD_TEST_LOCALES}/config.cmake
    COMMENT "Building the test locales" VERBATIM)
  add_custom_target(tcmd_test_locales DEPENDS ${TCMD_TEST_LOCALES}/stamp)
  return()
endif()

include(${CONFIG})
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
file(MAKE_DIRECTORY ${DIR})
foreach(name ${LOCALES})
  file(REMOVE_RECURSE ${DIR}/${name} ${DIR}/${name}.why)
  string(REGEX MATCH "^([^.]+)\\.(.+)$" ok ${name})
  set(source ${CMAKE_MATCH_1})
  set(charmap ${CMAKE_MATCH_2})
  set(why "")
  if(NOT LOCALEDEF)
    set(why "no localedef here")
  else()
    execute_process(COMMAND ${LOCALEDEF} ${flags} -i ${source} -f ${charmap}
                            ${DIR}/${name}
                    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
    # localedef exits 1 on a mere warning; what counts is the locale made.
    if(NOT EXISTS ${DIR}/${name}/LC_CTYPE)
      # Its first line, the cause; the rest follows from it.
      string(REGEX REPLACE "\n.*" "" out "${out}")
      set(why "localedef -i ${source} -f ${charmap} failed (${rc}): ${out} (Debian: apt-get install locales)")
    endif()
  endif()
  if(why)
    file(REMOVE_RECURSE ${DIR}/${name})
    file(WRITE ${DIR}/${name}.why "${why}\n")
    message(STATUS "test locale ${name}: ${why}")
  endif()
endforeach()
file(TOUCH ${DIR}/stamp)
