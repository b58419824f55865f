# kzmailfmx: the MAPI session, folder dialog, viewers and send/receive for FireMonkey hosts.
# The modules of both faces share one body under mapi/shared.
set(KZ_MAPI_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/mapi)
if(TARGET kzmailcore AND TARGET kzdesktop)
  file(GLOB KZ_MAILFMX_SOURCES CONFIGURE_DEPENDS ${KZ_MAPI_DIR}/FMX.*.cpp)
  add_library(kzmailfmx SHARED ${KZ_MAILFMX_SOURCES})
  target_include_directories(kzmailfmx PUBLIC $<BUILD_INTERFACE:${KZ_MAPI_DIR}> $<INSTALL_INTERFACE:include/kz/mapi>)
  target_link_libraries(kzmailfmx PUBLIC kzmailcore kzdesktop kzbase kzrtl)
endif()
