# Runs one program in a fresh folder of its own and checks how it ended:
#   cmake -DCOMMAND=<program|arg|...> -DSANDBOX=<folder> [options] -P ExpectRun.cmake
# Options (lists are separated by "|"; @SANDBOX@ in a value stands for the folder):
#   SET      NAME=VALUE entries for the environment      UNSET   names to remove from it
#   MKDIR    folders to create                           TOUCH   empty files to put in place
#   COPY     SOURCE=DESTINATION files to put in place
#   STATUS   the exit status expected (default 0); "nonzero" for any failure that is not a crash
#   STDOUT, STDERR   regular expressions the output must match
#   ABSENT   paths that must not exist afterwards
#   TIMEOUT  seconds before the run counts as a hang (default 45)
cmake_minimum_required(VERSION 3.22)

function(expand out value)
  string(REPLACE "@SANDBOX@" "${SANDBOX}" value "${value}")
  string(REPLACE "|" ";" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

foreach(option COMMAND SET UNSET MKDIR COPY TOUCH ABSENT)
  expand(${option} "${${option}}")
endforeach()
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 45)
endif()

file(REMOVE_RECURSE "${SANDBOX}")
file(MAKE_DIRECTORY "${SANDBOX}" ${MKDIR})
foreach(entry IN LISTS COPY)
  string(REGEX REPLACE "=.*" "" source "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" destination "${entry}")
  get_filename_component(folder "${destination}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${destination}")
endforeach()
foreach(path IN LISTS TOUCH)
  get_filename_component(folder "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(TOUCH "${path}")
endforeach()
foreach(name IN LISTS UNSET)
  unset(ENV{${name}})
endforeach()
foreach(entry IN LISTS SET)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" value "${entry}")
  set(ENV{${name}} "${value}")
endforeach()

execute_process(COMMAND ${COMMAND}
  WORKING_DIRECTORY "${SANDBOX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
  TIMEOUT ${TIMEOUT})
message("--- standard output:\n${out}--- standard error:\n${err}--- exit status: ${status}")

if(STATUS STREQUAL "nonzero")
  if(NOT status MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "expected a failure with an exit status, got: ${status}")
  endif()
elseif(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "expected exit status ${STATUS}, got: ${status}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
  message(FATAL_ERROR "standard output does not match: ${STDOUT}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match: ${STDERR}")
endif()
foreach(path IN LISTS ABSENT)
  if(EXISTS "${path}")
    message(FATAL_ERROR "the run wrote ${path}")
  endif()
endforeach()
