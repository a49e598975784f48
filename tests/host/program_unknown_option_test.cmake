execute_process(COMMAND "${PROGRAM}" "--no-such-option" RESULT_VARIABLE rc
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "expected exit code 2, got ${rc}")
endif()
if(NOT err MATCHES "不認得的選項：--no-such-option")
  message(FATAL_ERROR "unclear message: ${err}")
endif()
