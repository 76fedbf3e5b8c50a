# Runs the native case runner and casedump.exe (under the emulator) on the
# same cases and compares the outputs with the native runner's --compare,
# which names the first differing case.
foreach(var NATIVE_RUNNER DLL_RUNNER DLL SAMPLE OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
if(NOT EXISTS ${NATIVE_RUNNER})
  message(FATAL_ERROR "no native case runner at ${NATIVE_RUNNER}: build the native preset first")
endif()

set(native_out ${OUT_DIR}/casedump-native.txt)
set(dll_out ${OUT_DIR}/casedump-dll.txt)
file(REMOVE ${native_out} ${dll_out})

execute_process(COMMAND ${NATIVE_RUNNER} ${SAMPLE} ${native_out} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "native case runner failed: ${rc}")
endif()
execute_process(COMMAND ${EMULATOR} ${DLL_RUNNER} ${DLL} ${SAMPLE} ${dll_out} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "casedump.exe failed: ${rc}")
endif()
execute_process(COMMAND ${NATIVE_RUNNER} --compare ${native_out} ${dll_out} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the DLL's results differ from the native build's")
endif()
