# kzwidgetsvcl: the visual controls of the classic face: message boxes and the log viewer.
include(KzWidgets)
if(TARGET kzdesktop)
  kz_add_widgets_library(kzwidgetsvcl VCL)
  kz_add_resource(TARGET kzwidgetsvcl NAME LogImages TYPE RCDATA FILE ${KZ_LOG_PICTURES}/LogImages.txt)
  # The wait dialog's form.
  kz_add_resource(TARGET kzwidgetsvcl NAME TFRMKZWAITDLG TYPE RCDATA FILE ${KZ_CONTROLS_DIR}/forms/TFRMKZWAITDLG.txt)
endif()
