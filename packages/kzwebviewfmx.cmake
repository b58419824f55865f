# kzwebviewfmx: the browser control for the styled face, its own container of the embedded
# control. It shares its document body with kzwebviewvcl and links the browser layer.
set(KZ_BROWSER_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/browser)
if(TARGET kzhtml)
  file(GLOB KZ_WEBVIEW_FMX_SOURCES CONFIGURE_DEPENDS ${KZ_BROWSER_DIR}/FMX.*.cpp ${KZ_BROWSER_DIR}/uKzWebBrowser/*.cpp)
  add_library(kzwebviewfmx SHARED ${KZ_WEBVIEW_FMX_SOURCES})
  target_include_directories(kzwebviewfmx PUBLIC $<BUILD_INTERFACE:${KZ_BROWSER_DIR}> $<INSTALL_INTERFACE:include/kz/browser>)
  target_link_libraries(kzwebviewfmx PUBLIC kzhtml kzdesktop kzbase kzrtl)
endif()
