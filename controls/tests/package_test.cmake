# Installs the build into a fresh prefix, then configures, builds and runs the host project of
# package_host/ against it. Arguments (-D): BUILD_DIR, WORK_DIR, HOST_SOURCE, GENERATOR,
# CXX_COMPILER, CXX_FLAGS, BUILD_TYPE, QT_DIR, SOURCE_DIR; when the Designer plugin is built, also
# DESIGNER_PLUGIN (its install path, relative to the prefix unless absolute) and
# DESIGNER_PLUGIN_TEST (the plugin test, run on the installed plugin).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# Installed files carry no path of the machine that built them (headers, libraries, CMake files).
# A sanitizer build is the exception for its binaries: the instrumentation records each source
# file's name as the compiler was given it, which no prefix map rewrites; there only the other
# files are checked.
set(skip_binaries OFF)
if(CXX_FLAGS MATCHES "-fsanitize=")
  set(skip_binaries ON)
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
foreach(folder ${SOURCE_DIR} ${BUILD_DIR})
  string(HEX "${folder}" folder_hex)
  foreach(path ${installed})
    file(READ ${path} content HEX)
    string(SUBSTRING "${content}" 0 8 magic)
    if(skip_binaries AND magic STREQUAL "7f454c46")
      continue()
    endif()
    string(FIND "${content}" "${folder_hex}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${path} holds the build path ${folder}")
    endif()
  endforeach()
endforeach()
# The package must not depend on the build tree: the host sees only the prefix and Qt.
run("configure host" ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/host -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_PREFIX_PATH=${prefix} -DQt6_DIR=${QT_DIR})
run("build host" ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run("run host" ${WORK_DIR}/host/varnel_host)
if(NOT last_output MATCHES "^Varnel \\.NET package Version\\(2,5,8,1:B1\\)")
  message(FATAL_ERROR "unexpected output of the host:\n${last_output}")
endif()
message(STATUS "host ran:\n${last_output}")

# The installed Designer plugin loads from where it lies: it finds libVarnel.so in the prefix,
# not in the build tree (the plugin test itself does not link the library).
if(DESIGNER_PLUGIN)
  if(NOT IS_ABSOLUTE "${DESIGNER_PLUGIN}")
    set(DESIGNER_PLUGIN ${prefix}/${DESIGNER_PLUGIN})
  endif()
  if(NOT EXISTS ${DESIGNER_PLUGIN})
    message(FATAL_ERROR "the Designer plugin is not installed at ${DESIGNER_PLUGIN}")
  endif()
  run("installed Designer plugin" ${CMAKE_COMMAND} -E env VARNEL_DESIGNER_PLUGIN=${DESIGNER_PLUGIN}
      ${DESIGNER_PLUGIN_TEST})
  message(STATUS "Designer plugin loads from ${DESIGNER_PLUGIN}")
endif()
