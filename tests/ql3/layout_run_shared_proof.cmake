# Checks that a run's sites whose receiver is read again from the slot the
# proved receiver was read from test only that the proof holds
# ("if (lrN_o) {"), not the receiver against the proved object.
#   cmake -DDIR=<translated block's directory> -P layout_run_shared_proof.cmake
file(GLOB parts ${DIR}/*-[0-9]*.cpp)
if(NOT parts)
  message(FATAL_ERROR "no translated methods in ${DIR}")
endif()
set(found FALSE)
foreach(part IN LISTS parts)
  file(READ ${part} text)
  if(text MATCHES "\n *if \\(lr[0-9]+_o\\) {\n")
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "no site in ${DIR} shares its run's proof")
endif()
