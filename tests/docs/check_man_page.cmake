# Renders the manual page PAGE with `man -l` at 80 columns, with groff's
# warnings on: it must succeed, warn about nothing, name NAME, and show no
# request that slipped into the text (a ".TP" glued to the end of a line).
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8 MANPAGER=cat PAGER=cat
    ${MAN} --warnings -l ${PAGE}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "man -l ${PAGE} failed (${result}):\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} warned:\n${err}")
endif()
string(TOUPPER "${NAME}" upper)
if(NOT out MATCHES "^${upper}\\(1\\)" OR NOT out MATCHES "\nNAME\n +${NAME} +- ")
  message(FATAL_ERROR "man -l ${PAGE} does not show the page of ${NAME}:\n${out}")
endif()
if(out MATCHES "\\.(TP|PP|SH|SS|BR|RB|IR|BI|RS|RE|nf|fi)[ \n]")
  message(FATAL_ERROR "man -l ${PAGE} shows a request as text: ${CMAKE_MATCH_0}")
endif()
