# Starts the real program with no display and checks the picture it leaves.
# Under an emulator (wine) when cross-built: tests/CMakeLists.txt.
string(REPLACE "|" ";" runner "$ENV{CORVANE_RUNNER}")
file(REMOVE "${OUT}")
execute_process(COMMAND ${runner} "${PROGRAM}" "--screenshot=${OUT}" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}: ${out} ${err}")
endif()
if(NOT EXISTS "${OUT}")
  message(FATAL_ERROR "no screenshot written")
endif()
file(READ "${OUT}" header LIMIT 24 HEX)
# PNG signature, IHDR, width 1280 (0x500) and height 820 (0x334).
if(NOT header STREQUAL "89504e470d0a1a0a0000000d494844520000050000000334")
  message(FATAL_ERROR "not a 1280 x 820 PNG: ${header}")
endif()

# A path that cannot be written fails with a message and a non-zero exit.
execute_process(COMMAND ${runner} "${PROGRAM}" "--screenshot=/nonexistent-folder/x/shot.png"
                RESULT_VARIABLE rc2 ERROR_VARIABLE err2 TIMEOUT 60)
if(rc2 EQUAL 0)
  message(FATAL_ERROR "unwritable screenshot path reported success")
endif()
if(NOT err2 MATCHES "無法寫入截圖檔")
  message(FATAL_ERROR "no message for an unwritable path: ${err2}")
endif()
