# kzmailvcl: the MAPI session, folder dialog, viewers and send/receive for classic (VCL) hosts.
# The modules of both faces share one body under mapi/shared.
set(KZ_MAPI_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/mapi)
if(TARGET kzmailcore AND TARGET kzdesktop)
  file(GLOB KZ_MAILVCL_SOURCES CONFIGURE_DEPENDS ${KZ_MAPI_DIR}/VCL.*.cpp)
  add_library(kzmailvcl SHARED ${KZ_MAILVCL_SOURCES})
  target_include_directories(kzmailvcl PUBLIC $<BUILD_INTERFACE:${KZ_MAPI_DIR}> $<INSTALL_INTERFACE:include/kz/mapi>)
  target_link_libraries(kzmailvcl PUBLIC kzmailcore kzdesktop kzbase kzrtl)
  kz_add_resource(TARGET kzmailvcl NAME FOLDERIMAGES TYPE RCDATA FILE ${KZ_MAPI_DIR}/data/folders.png)
endif()
