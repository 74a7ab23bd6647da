# Stages cmake --install of the build under STAGE (DESTDIR) and checks the service's files: the
# unit, the binary and the environment example lie where the unit says; every setting of the
# example has a default in the unit; every option the two name is one wyrlan --help lists; and
# systemd-analyze verify accepts the unit when SYSTEMD_ANALYZE is set.
# Arguments (-D): BUILD_DIR, STAGE, UNIT, BINARY, ENV_FILE (full paths once installed),
# SYSTEMD_ANALYZE (empty: not installed).
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD_DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

foreach(file ${UNIT} ${BINARY} ${ENV_FILE}.example)
  if(NOT EXISTS ${STAGE}${file})
    message(FATAL_ERROR "${file} is not installed (staged under ${STAGE})")
  endif()
endforeach()
file(READ ${STAGE}${UNIT} unit)
file(READ ${STAGE}${ENV_FILE}.example example)

if(NOT unit MATCHES "\nEnvironmentFile=-${ENV_FILE}\n")
  message(FATAL_ERROR "the unit does not read ${ENV_FILE}:\n${unit}")
endif()
if(NOT unit MATCHES "\nExecStart=(${BINARY} [^\n]*)\n")
  message(FATAL_ERROR "the unit does not start ${BINARY}:\n${unit}")
endif()
set(exec_start "${CMAKE_MATCH_1}")

# A setting the unit does not know would be ignored without a word.
string(REGEX MATCHALL "\n[A-Z_]+=" settings "\n${example}")
if(NOT settings)
  message(FATAL_ERROR "the environment example holds no settings:\n${example}")
endif()
foreach(setting ${settings})
  string(STRIP "${setting}" setting)
  if(NOT unit MATCHES "\nEnvironment=${setting}")
    message(FATAL_ERROR "${setting} of the environment example has no default in the unit")
  endif()
endforeach()

# The options the unit passes and the example suggests are wyrlan's.
execute_process(COMMAND ${STAGE}${BINARY} --help RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed wyrlan --help failed (${rc}):\n${help}\n${err}")
endif()
string(REGEX MATCHALL "--[a-z-]+" options "${exec_start}\n${example}")
list(REMOVE_DUPLICATES options)
foreach(option ${options})
  if(NOT help MATCHES "\n  ${option}[ \n]")
    message(FATAL_ERROR "wyrlan has no option ${option}:\n${help}")
  endif()
endforeach()

# Verified as it would run from the stage: a copy that starts the staged binary. Any remark,
# an unknown key included, fails the test.
if(SYSTEMD_ANALYZE)
  string(REPLACE "ExecStart=${BINARY} " "ExecStart=${STAGE}${BINARY} " staged_unit "${unit}")
  file(WRITE ${STAGE}/verify/wyrlan.service "${staged_unit}")
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify ${STAGE}/verify/wyrlan.service
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR out OR err)
    message(FATAL_ERROR "systemd-analyze verify (${rc}):\n${out}\n${err}")
  endif()
  message(STATUS "systemd-analyze verify: no remarks")
endif()
message(STATUS "installed: ${UNIT}, ${BINARY}, ${ENV_FILE}.example")
