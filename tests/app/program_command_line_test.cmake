# The answers that need no window: run with no display at all.
# Under an emulator (wine) when cross-built: tests/CMakeLists.txt.
string(REPLACE "|" ";" runner "$ENV{CORVANE_RUNNER}")
execute_process(COMMAND ${runner} "${PROGRAM}" "--no-such-option" RESULT_VARIABLE rc
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "unknown option: expected exit code 2, got ${rc}: ${err}")
endif()
if(NOT err MATCHES "不認得的選項：--no-such-option")
  message(FATAL_ERROR "unclear message: ${err}")
endif()

execute_process(COMMAND ${runner} "${PROGRAM}" "--help" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "--screenshot=<路徑>")
  message(FATAL_ERROR "--help: exit ${rc}: ${out} ${err}")
endif()

execute_process(COMMAND ${runner} "${PROGRAM}" "--version" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^案務簿 [0-9]+\\.[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "--version: exit ${rc}: ${out} ${err}")
endif()

# A quote as a PDF, from the demonstration folder, with no display.
set(pdf "${CMAKE_CURRENT_BINARY_DIR}/demo-quote.pdf")
file(REMOVE "${pdf}")
execute_process(COMMAND ${runner} "${PROGRAM}" "--demo" "--quote-pdf=CVC-20260910-0001:CVC-20260910-0001-Q1:${pdf}"
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT EXISTS "${pdf}")
  message(FATAL_ERROR "--quote-pdf: exit ${rc}: ${err}")
endif()
file(READ "${pdf}" head LIMIT 5)
if(NOT head MATCHES "^%PDF-")
  message(FATAL_ERROR "--quote-pdf wrote no PDF: ${head}")
endif()

execute_process(COMMAND ${runner} "${PROGRAM}" "--demo" "--quote-pdf=CVC-NONE:CVC-NONE-Q1:${pdf}"
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 1 OR NOT err MATCHES "找不到案件 CVC-NONE。")
  message(FATAL_ERROR "--quote-pdf of a missing case: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${runner} "${PROGRAM}" "--demo" "--quote-pdf=CVC-20260910-0001:CVC-20260910-0001-Q9:${pdf}"
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 1 OR NOT err MATCHES "沒有報價單 CVC-20260910-0001-Q9")
  message(FATAL_ERROR "--quote-pdf of a missing quote: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${runner} "${PROGRAM}" "--quote-pdf=only-one-part"
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 2 OR NOT err MATCHES "案號:報價單號:輸出檔.pdf")
  message(FATAL_ERROR "--quote-pdf without its parts: exit ${rc}: ${err}")
endif()

# The task scheduler's backup of the remembered folder, and the check of a backup.
set(work "${CMAKE_CURRENT_BINARY_DIR}/backup-command")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/data/cases/CVC-20261218-0001_王小明/photos" "${work}/config/corvane")
file(WRITE "${work}/data/settings.json" "{\"companyName\":\"青禾\"}")
file(WRITE "${work}/data/cases/CVC-20261218-0001_王小明/case.json" "{\"id\":\"CVC-20261218-0001\"}")
file(WRITE "${work}/data/cases/CVC-20261218-0001_王小明/photos/W01.jpg" "not really a picture")
file(WRITE "${work}/config/corvane/CorvaneCaseManager.conf" "[General]\ncorvane-case-manager:root=${work}/data\n")
set(ENV{XDG_CONFIG_HOME} "${work}/config")
execute_process(COMMAND ${runner} "${PROGRAM}" "--backup=${work}/備份.zip" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT err MATCHES "100%" OR NOT err MATCHES "備份完成：3 個檔案，[0-9]+ (位元組|KB)，已驗證")
  message(FATAL_ERROR "--backup: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${runner} "${PROGRAM}" "--verify-backup=${work}/備份.zip" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0 OR NOT err MATCHES "備份檔完好：3 個檔案")
  message(FATAL_ERROR "--verify-backup: exit ${rc}: ${err}")
endif()
file(WRITE "${work}/not-a-backup.zip" "garbage")
execute_process(COMMAND ${runner} "${PROGRAM}" "--verify-backup=${work}/not-a-backup.zip" RESULT_VARIABLE rc ERROR_VARIABLE err
                TIMEOUT 60)
if(NOT rc EQUAL 1 OR NOT err MATCHES "無法開啟備份檔")
  message(FATAL_ERROR "--verify-backup of garbage: exit ${rc}: ${err}")
endif()
execute_process(COMMAND ${runner} "${PROGRAM}" "--backup=${work}/data/inside.zip" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 1 OR NOT err MATCHES "備份檔不能放在資料夾裡面" OR EXISTS "${work}/data/inside.zip")
  message(FATAL_ERROR "--backup into the folder itself: exit ${rc}: ${err}")
endif()
# Through a link into the folder is inside it too.
file(CREATE_LINK "${work}/data" "${work}/datalink" SYMBOLIC)
execute_process(COMMAND ${runner} "${PROGRAM}" "--backup=${work}/datalink/z.zip" RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 1 OR NOT err MATCHES "備份檔不能放在資料夾裡面" OR EXISTS "${work}/data/z.zip")
  message(FATAL_ERROR "--backup through a link into the folder: exit ${rc}: ${err}")
endif()
# The command's backup is this computer's last one, as the settings page shows it.
file(READ "${work}/config/corvane/CorvaneCaseManager.conf" conf)
if(NOT conf MATCHES "lastFile=[^\n]*備份.zip")
  message(FATAL_ERROR "--backup left no last backup in the preferences: ${conf}")
endif()
