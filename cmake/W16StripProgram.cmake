# Copies a program or module as it is shipped outside a package: without its
# symbols and debugging sections, and without the run path into the build tree.
#   cmake -DIN=FILE -DOUT=FILE -DSTRIP=PROGRAM -P W16StripProgram.cmake
execute_process(COMMAND ${STRIP} --strip-unneeded -o ${OUT} ${IN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${STRIP} could not strip ${IN}")
endif()
file(RPATH_REMOVE FILE ${OUT})
