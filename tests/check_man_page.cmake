execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE warnings)
if(NOT result EQUAL 0 OR NOT "${warnings}" STREQUAL "")
  message(FATAL_ERROR "groff -man -ww finds fault with ${PAGE}:\n${warnings}")
endif()
