# Runs the program's own make run: cmake -DPROGRAM=... [-DBASE=...] -P compile_dictionary.cmake
# The make run ends with status 2 when the compiled dictionary was written.
if(DEFINED BASE)
  set(base_option "-P${BASE}")
endif()
execute_process(COMMAND "${PROGRAM}" -M ${base_option}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "make run of ${BASE} ended with status ${status}: ${output}")
endif()
