# The build's manifest check: it passes the built block and refuses one whose
# classes are not at the manifest's indexes, or that is no block.
#   cmake -DQLC=... -DQMANIFEST=... -DBLOCK=... -DSOURCES=a.ql|b.ql -DWORK=... -P manifest_check.cmake
string(REPLACE "|" ";" SOURCES "${SOURCES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(check expected_code block)
  execute_process(COMMAND ${QMANIFEST} --check ${block} ${WORK}/stamp RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "qmanifest --check ${block}: exit ${code}, expected ${expected_code}\n${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()

check(0 ${BLOCK})
if(NOT EXISTS ${WORK}/stamp)
  message(FATAL_ERROR "no stamp after a passing check")
endif()
file(REMOVE ${WORK}/stamp)

# The same sources in the compiler's default order: Vector (script 1) comes
# right after the Object it extends.
execute_process(COMMAND ${QLC} ${SOURCES} -o ${WORK}/unordered.qbc RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "qlc failed:\n${err}")
endif()
check(1 ${WORK}/unordered.qbc)
if(NOT err MATCHES "class 1 of [^\n]*unordered.qbc is __QL3__.vec:Vector of script 1, the manifest's is Class of script 21")
  message(FATAL_ERROR "unexpected diagnostics:\n${err}")
endif()
if(EXISTS ${WORK}/stamp)
  message(FATAL_ERROR "a stamp after a failing check")
endif()

# Not a block at all.
file(WRITE ${WORK}/junk.qbc "not a block")
check(1 ${WORK}/junk.qbc)
if(NOT err MATCHES "is not a valid block")
  message(FATAL_ERROR "unexpected diagnostics:\n${err}")
endif()
execute_process(COMMAND ${QMANIFEST} --check RESULT_VARIABLE code ERROR_VARIABLE err)
if(NOT code EQUAL 2 OR NOT err MATCHES "usage: qmanifest")
  message(FATAL_ERROR "a bad command line gave ${code}:\n${err}")
endif()
