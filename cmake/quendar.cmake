# Helpers shared by the build files of the tree.

# quendar_module(TARGET FILE_NAME DIR src...): an ELF shared object that the
# run-time loads by name (a program file, a program library or a module),
# written as DIR/FILE_NAME exactly, with no lib prefix.
function(quendar_module target file_name dir)
  add_library(${target} MODULE ${ARGN})
  string(REGEX MATCH "\\.[^.]*$" suffix "${file_name}")
  string(REGEX REPLACE "\\.[^.]*$" "" base "${file_name}")
  if(suffix STREQUAL "")
    set(base "${file_name}")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${base}" SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${dir}")
endfunction()

# quendar_load_cheaply(TARGET...): objects mapped on every launch (wexec,
# utils.lbr, velkhall.so) in two segments rather than four, the read-only
# data beside the code: the dynamic loader makes fewer mappings, and fewer
# pages are faulted in one by one at their edges. Launches through wexec
# 1.7% faster (--no-link), 2.7-3.2% (linked), 1.3-1.8% (COBOL). The packed
# relative relocations of newer linkers (-z pack-relative-relocs) measured
# nothing on top, so are not asked for.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,noseparate-code" QUENDAR_HAVE_NOSEPARATE_CODE)
function(quendar_load_cheaply)
  if(QUENDAR_HAVE_NOSEPARATE_CODE)
    foreach(target ${ARGN})
      target_link_options(${target} PRIVATE -Wl,-z,noseparate-code)
    endforeach()
  endif()
endfunction()

# quendar_cobol_module(TARGET FILE_NAME DIR source.cbl...): the same, compiled
# by GnuCOBOL (cobc -m, or cobc -b for several sources).
function(quendar_cobol_module target file_name dir)
  set(sources)
  foreach(s ${ARGN})
    list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${s})
  endforeach()
  list(LENGTH sources n)
  if(n GREATER 1)
    set(mode -b)
  else()
    set(mode -m)
  endif()
  add_custom_command(OUTPUT ${dir}/${file_name}
    COMMAND ${COBC} ${mode} -o ${dir}/${file_name} ${sources}
    DEPENDS ${sources}
    COMMENT "cobc ${file_name}")
  add_custom_target(${target} ALL DEPENDS ${dir}/${file_name})
endfunction()

# quendar_gtest(TARGET src... LIBS lib...): a GoogleTest binary registered
# with CTest test by test, each under a time-out so that a hang fails.
function(quendar_gtest target)
  cmake_parse_arguments(Q "" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 60)
  endif()
  add_executable(${target} ${Q_SOURCES})
  target_link_libraries(${target} PRIVATE ${Q_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(Q_DEPENDS)
    add_dependencies(${target} ${Q_DEPENDS})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT ${Q_TIMEOUT}
    ENVIRONMENT "QUENDAR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# quendar_add_subfolders([BINARY_UNDER DIR]): adds every folder beside the
# calling CMakeLists.txt that has a CMakeLists.txt of its own, in name order.
# BINARY_UNDER puts their build folders under DIR/<name> instead of the
# default place.
function(quendar_add_subfolders)
  cmake_parse_arguments(Q "" "BINARY_UNDER" "" ${ARGN})
  file(GLOB folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(folder ${folders})
    if(EXISTS ${folder}/CMakeLists.txt)
      if(Q_BINARY_UNDER)
        get_filename_component(name ${folder} NAME)
        add_subdirectory(${folder} ${Q_BINARY_UNDER}/${name})
      else()
        add_subdirectory(${folder})
      endif()
    endif()
  endforeach()
endfunction()
