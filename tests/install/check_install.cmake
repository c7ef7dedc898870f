# Installs the build into a fresh prefix, builds the consumer program against
# that prefix with CMake and with pkg-config, and runs each build once.
cmake_minimum_required(VERSION 3.25)

function(must what)
  execute_process(${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/desktop)
file(CHMOD ${WORK_DIR}/desktop DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

must("cmake --install" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file include/quendar_ide/launch.h lib/cmake/QuendarIde/QuendarIdeConfig.cmake
             lib/pkgconfig/quendar_ide.pc bin/wexec
             share/man/man1/wexec.1 share/man/man1/qlaunch.1 share/man/man1/rts-run.1)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()

must("configuring the consumer with find_package"
  COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/cmake-build -G Ninja
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
must("building the consumer with find_package" COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-build)

must("pkg-config" COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
  pkg-config --cflags --libs quendar_ide)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
separate_arguments(extra_flags UNIX_COMMAND "${CXX_FLAGS} ${LINK_FLAGS}")
must("building the consumer with pkg-config"
  COMMAND ${CXX} -std=c++20 ${extra_flags} ${CONSUMER_DIR}/consumer.cpp ${pc_flags}
    -o ${WORK_DIR}/pkg-config-consumer)

foreach(program ${WORK_DIR}/cmake-build/consumer ${WORK_DIR}/pkg-config-consumer)
  must("running ${program}" COMMAND ${CMAKE_COMMAND} -E env
    QUENDAR_DESKTOP=${WORK_DIR}/desktop LD_LIBRARY_PATH=${prefix}/lib
    ${program} ${prefix}/bin/wexec)
  if(NOT output STREQUAL "return code 0, completion posted\n")
    message(FATAL_ERROR "${program} printed: ${output}")
  endif()
endforeach()
