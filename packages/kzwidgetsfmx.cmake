# kzwidgetsfmx: the visual controls of the FireMonkey face, on the desktop layer. Its modules are
# the controls folder's FMX.* files and the bodies that both faces share.
set(KZ_CONTROLS_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/controls)
file(GLOB KZ_CONTROLS_SHARED CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/uKz*.cpp ${KZ_CONTROLS_DIR}/uKz*/*.cpp)
file(GLOB KZ_WIDGETS_FMX_SOURCES CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/FMX.*.cpp)
add_library(kzwidgetsfmx SHARED ${KZ_WIDGETS_FMX_SOURCES} ${KZ_CONTROLS_SHARED})
target_include_directories(kzwidgetsfmx PUBLIC $<BUILD_INTERFACE:${KZ_CONTROLS_DIR}>)
target_link_libraries(kzwidgetsfmx PUBLIC kzdesktop kzbase kzrtl)
