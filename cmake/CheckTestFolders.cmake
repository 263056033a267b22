# Fails unless every test of the build has its own home, runtime folder and
# temporary folder (velmora_test_folders) and is kept off the user's session
# bus and VELMORA_HOME.
#   cmake -DBUILD=<build dir> -DCTEST=<ctest> -P CheckTestFolders.cmake
# The tests are listed from a folder of this check's own: ctest writes its
# Testing/Temporary logs where it runs, and in the build folder it would write
# them over those of the suite running this check (scripts/test keeps that
# LastTest.log, every test's output).
set(_view "${BUILD}/test-home/tests_own_folders/listing")
file(MAKE_DIRECTORY "${_view}")
file(WRITE "${_view}/CTestTestfile.cmake" "subdirs(\"${BUILD}\")\n")
execute_process(COMMAND ${CTEST} --show-only=json-v1 --test-dir ${_view}
                OUTPUT_VARIABLE _json RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ctest --show-only failed: ${_rc}")
endif()
string(JSON _count LENGTH "${_json}" tests)
if(_count LESS 2)
  message(FATAL_ERROR "no tests listed")
endif()
set(_bad "")
math(EXPR _last "${_count} - 1")
foreach(i RANGE ${_last})
  string(JSON _name GET "${_json}" tests ${i} name)
  set(_env "")
  string(JSON _props ERROR_VARIABLE _none GET "${_json}" tests ${i} properties)
  if(NOT _none)
    string(JSON _np LENGTH "${_props}")
    math(EXPR _plast "${_np} - 1")
    foreach(p RANGE ${_plast})
      string(JSON _pname GET "${_props}" ${p} name)
      if(_pname STREQUAL "ENVIRONMENT_MODIFICATION")
        string(JSON _env GET "${_props}" ${p} value)
      endif()
    endforeach()
  endif()
  set(_own "${BUILD}/test-home/${_name}")
  foreach(_want "HOME=set:${_own}/home" "XDG_RUNTIME_DIR=set:${_own}/run" "TMPDIR=set:${_own}/tmp"
                "XDG_CONFIG_HOME=unset:" "DBUS_SESSION_BUS_ADDRESS=unset:" "VELMORA_HOME=unset:")
    string(FIND "${_env}" "\"${_want}\"" _at)
    if(_at LESS 0)
      list(APPEND _bad "${_name} (no ${_want})")
      break()
    endif()
  endforeach()
  if(NOT IS_DIRECTORY "${_own}/run")
    list(APPEND _bad "${_name} (no folder ${_own}/run)")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "tests that would use the user's own folders:\n  ${_text}")
endif()
message(STATUS "${_count} tests, each with folders of its own")
