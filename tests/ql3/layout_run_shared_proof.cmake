# Checks that a run's sites whose receiver is read again from the slot the
# proved receiver was read from test only that the proof holds
# ("if (lrN_o) {"), not the receiver against the proved object; with
# -DSECOND=ON, that a run's second receiver's sites do so with its own proof
# ("if (lrN_p1_o) {").
#   cmake -DDIR=<translated block's directory> [-DSECOND=ON] -P layout_run_shared_proof.cmake
file(GLOB parts ${DIR}/*-[0-9]*.cpp)
if(NOT parts)
  message(FATAL_ERROR "no translated methods in ${DIR}")
endif()
set(proof "lr[0-9]+_o")
if(SECOND)
  set(proof "lr[0-9]+_p1_o")
endif()
set(found FALSE)
foreach(part IN LISTS parts)
  file(READ ${part} text)
  if(text MATCHES "\n *if \\(${proof}\\) {\n")
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no site in ${DIR} shares its run's proof")
endif()
