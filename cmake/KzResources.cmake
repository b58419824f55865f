# Compiles a data file into a library as a named resource, which the run-time layer's
# resource streams then find by module, name and type.
#   kz_add_resource(TARGET target NAME NTSTATUSLIST TYPE RCDATA FILE path [CRLF])
# With CRLF, the file's line ends become CR LF and the last line break is dropped.
function(kz_add_resource)
  cmake_parse_arguments(R "CRLF" "TARGET;NAME;TYPE;FILE" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resource_${R_NAME}.cpp)
  set(mode raw)
  if(R_CRLF)
    set(mode crlf)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${R_FILE} -DOUT=${out} -DNAME=${R_NAME} -DTYPE=${R_TYPE}
            -DMODE=${mode} -P ${KZ_RESOURCE_SCRIPT}
    DEPENDS ${R_FILE} ${KZ_RESOURCE_SCRIPT}
    VERBATIM)
  target_sources(${R_TARGET} PRIVATE ${out})
endfunction()
set(KZ_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KzEmbed.cmake CACHE INTERNAL "")
