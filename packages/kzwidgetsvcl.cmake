# kzwidgetsvcl: the visual controls of the classic face, on the desktop layer. Its modules are the
# controls folder's VCL.* files and the bodies that both faces share (the uKz* files and folders).
set(KZ_CONTROLS_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/controls)
file(GLOB KZ_CONTROLS_SHARED CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/uKz*.cpp ${KZ_CONTROLS_DIR}/uKz*/*.cpp)
file(GLOB KZ_WIDGETS_VCL_SOURCES CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/VCL.*.cpp)
add_library(kzwidgetsvcl SHARED ${KZ_WIDGETS_VCL_SOURCES} ${KZ_CONTROLS_SHARED})
target_include_directories(kzwidgetsvcl PUBLIC $<BUILD_INTERFACE:${KZ_CONTROLS_DIR}>)
target_link_libraries(kzwidgetsvcl PUBLIC kzdesktop kzbase kzrtl)
