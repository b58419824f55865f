# kzwebviewvcl: the browser control for the classic face. It shares its document body with
# kzwebviewfmx and links the browser layer, which hides the engine.
set(KZ_BROWSER_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/browser)
if(TARGET kzhtml)
  file(GLOB KZ_WEBVIEW_VCL_SOURCES CONFIGURE_DEPENDS ${KZ_BROWSER_DIR}/VCL.*.cpp ${KZ_BROWSER_DIR}/uKzWebBrowser/*.cpp)
  add_library(kzwebviewvcl SHARED ${KZ_WEBVIEW_VCL_SOURCES})
  target_include_directories(kzwebviewvcl PUBLIC $<BUILD_INTERFACE:${KZ_BROWSER_DIR}> $<INSTALL_INTERFACE:include/kz/browser>)
  target_link_libraries(kzwebviewvcl PUBLIC kzhtml kzdesktop kzbase kzrtl)
endif()
