# What both widget libraries share: the controls folder, the bodies of its modules that both faces
# use, and the log pictures and styles, drawn at build time by the layer's tool.
set(KZ_CONTROLS_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/controls)
file(GLOB KZ_CONTROLS_SHARED CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/uKz*.cpp ${KZ_CONTROLS_DIR}/uKz*/*.cpp)
set(KZ_LOG_PICTURES ${CMAKE_BINARY_DIR}/log-pictures)
if(TARGET kzdesktop AND NOT TARGET kz-log-pictures)
  add_custom_command(
    OUTPUT ${KZ_LOG_PICTURES}/LogImages.txt ${KZ_LOG_PICTURES}/LogTreeSytle.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KZ_LOG_PICTURES}
    COMMAND kz-draw-log-pictures ${KZ_LOG_PICTURES}/LogImages.txt ${KZ_LOG_PICTURES}/LogTreeSytle.txt
    DEPENDS kz-draw-log-pictures
    VERBATIM)
  add_custom_target(kz-log-pictures DEPENDS ${KZ_LOG_PICTURES}/LogImages.txt ${KZ_LOG_PICTURES}/LogTreeSytle.txt)
endif()

# A widget library of one face: its FACE.* modules and the shared bodies, with the layer.
function(kz_add_widgets_library target face)
  file(GLOB sources CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/${face}.*.cpp ${KZ_CONTROLS_DIR}/${face}.*/*.cpp)
  add_library(${target} SHARED ${sources} ${KZ_CONTROLS_SHARED})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${KZ_CONTROLS_DIR}> $<INSTALL_INTERFACE:include/kz/controls>)
  target_link_libraries(${target} PUBLIC kzdesktop kzbase kzrtl)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET default VISIBILITY_INLINES_HIDDEN OFF)
  add_dependencies(${target} kz-log-pictures)
  # Each library keeps to its own copy of the shared bodies, also beside the other face's library.
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic)
endfunction()

# The sources of one face compiled against the layer's headers alone, without the desktop layer's
# library: the 32-bit build checks that they compile at that width. Nothing is linked.
function(kz_add_widgets_sources target face)
  file(GLOB sources CONFIGURE_DEPENDS ${KZ_CONTROLS_DIR}/${face}.*.cpp ${KZ_CONTROLS_DIR}/${face}.*/*.cpp)
  add_library(${target} OBJECT ${sources} ${KZ_CONTROLS_SHARED})
  target_include_directories(${target} PRIVATE ${KZ_CONTROLS_DIR} ${CMAKE_SOURCE_DIR}/platform/desktop/include)
  target_link_libraries(${target} PRIVATE kzbase kzrtl)
endfunction()
