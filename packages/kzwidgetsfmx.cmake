# kzwidgetsfmx: the visual controls of the styled face: message boxes and the log viewer.
include(KzWidgets)
if(TARGET kzdesktop)
  kz_add_widgets_library(kzwidgetsfmx FMX)
  kz_add_resource(TARGET kzwidgetsfmx NAME LogTreeSytle TYPE RCDATA FILE ${KZ_LOG_PICTURES}/LogTreeSytle.txt)
elseif(NOT WIN32)
  kz_add_widgets_sources(kzwidgetsfmx_sources FMX)
endif()
