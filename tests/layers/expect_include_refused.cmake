# Builds one probe target and passes only when the compiler refused its include.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${TARGET}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled: the layers do not hold")
endif()
if(NOT "${out}${err}" MATCHES "No such file or directory|Cannot open include file")
  message(FATAL_ERROR "${TARGET} failed for another reason:\n${out}\n${err}")
endif()
