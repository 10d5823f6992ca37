# Writes a fresh sample disk to DISK with the zazavo program ZAZAVO. It is
# written beside DISK first and moved into place, so that a reader never
# sees a half-written disk.
file(REMOVE_RECURSE ${DISK} ${DISK}.part)
execute_process(COMMAND ${ZAZAVO} sample ${DISK}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zazavo sample failed: ${status}")
endif()
file(RENAME ${DISK}.part ${DISK})
