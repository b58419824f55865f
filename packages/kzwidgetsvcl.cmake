# kzwidgetsvcl: the visual controls of the classic face: message boxes and the log viewer. Its
# modules are the controls folder's VCL.* files and the bodies that both faces share.
set(KZ_CONTROLS_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/controls)
file(GLOB KZ_CONTROLS_SHARED CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/uKz*/*.cpp)
# The log pictures and styles, drawn at build time; both widget libraries take theirs from here.
set(KZ_LOG_PICTURES ${CMAKE_BINARY_DIR}/log-pictures)
if(NOT TARGET kz-log-pictures)
  add_custom_command(
    OUTPUT ${KZ_LOG_PICTURES}/LogImages.txt ${KZ_LOG_PICTURES}/LogTreeSytle.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KZ_LOG_PICTURES}
    COMMAND kz-draw-log-pictures ${KZ_LOG_PICTURES}/LogImages.txt ${KZ_LOG_PICTURES}/LogTreeSytle.txt
    DEPENDS kz-draw-log-pictures
    VERBATIM)
  add_custom_target(kz-log-pictures DEPENDS ${KZ_LOG_PICTURES}/LogImages.txt ${KZ_LOG_PICTURES}/LogTreeSytle.txt)
endif()
file(GLOB KZ_WIDGETS_VCL_SOURCES CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/VCL.*.cpp ${KZ_CONTROLS_DIR}/VCL.*/*.cpp)
add_library(kzwidgetsvcl SHARED ${KZ_WIDGETS_VCL_SOURCES} ${KZ_CONTROLS_SHARED})
target_include_directories(kzwidgetsvcl PUBLIC $<BUILD_INTERFACE:${KZ_CONTROLS_DIR}> $<INSTALL_INTERFACE:include/kz/controls>)
target_link_libraries(kzwidgetsvcl PUBLIC kzdesktop kzbase kzrtl)
set_target_properties(kzwidgetsvcl PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
add_dependencies(kzwidgetsvcl kz-log-pictures)
# Each library keeps to its own copy of the shared bodies, also beside the other face's library.
target_link_options(kzwidgetsvcl PRIVATE -Wl,-Bsymbolic)
kz_add_resource(TARGET kzwidgetsvcl NAME LogImages TYPE RCDATA FILE ${KZ_LOG_PICTURES}/LogImages.txt)
