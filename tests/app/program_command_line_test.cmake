# The answers that need no window: run with no display at all.
execute_process(COMMAND "${PROGRAM}" "--no-such-option" RESULT_VARIABLE rc
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "unknown option: expected exit code 2, got ${rc}: ${err}")
endif()
if(NOT err MATCHES "不認得的選項：--no-such-option")
  message(FATAL_ERROR "unclear message: ${err}")
endif()

execute_process(COMMAND "${PROGRAM}" "--help" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--screenshot=<路徑>")
  message(FATAL_ERROR "--help: exit ${rc}: ${out} ${err}")
endif()

execute_process(COMMAND "${PROGRAM}" "--version" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^案務簿 [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "--version: exit ${rc}: ${out} ${err}")
endif()
