# Runs the game headless as `make run` would and checks that its start-up
# (the application object, the capabilities, the stage set-up, the sounds)
# raises nothing.
execute_process(COMMAND ${GAME} --headless --frames 30 --fail-on-error
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "tilesAstray: status ${status}\nstdout:\n${out}\nstderr:\n${err}")
endif()
