# SPDX-License-Identifier: BSD-2-Clause
# cmake -DMANDOC=path -DPAGE=page -P man_lint.cmake: fails on any finding of
# mandoc -Tlint on the page. Only its notes on the manuals that the page
# refers to (found or not, in an up-to-date database or not) are left out:
# they tell what this machine has installed, not what is wrong with the page.
execute_process(COMMAND ${MANDOC} -Tlint ${PAGE}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${MANDOC} did not run: ${rc}")
endif()
string(REGEX REPLACE "[^\n]*(referenced manual not found|outdated mandoc.db)[^\n]*\n?" "" left "${out}")
if(NOT left STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint ${PAGE}:\n${left}")
endif()
message(STATUS "mandoc -Tlint: no findings in ${PAGE}")
