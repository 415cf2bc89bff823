# The spreadsheet sheets, written through the spreadsheet interface; built
# with the Calc automation that implements it.
if(VELMORA_WITH_CALC AND TARGET velmora_calc)
  add_library(velmora_output_sheets STATIC ${CMAKE_CURRENT_LIST_DIR}/excel_sheets.cpp)
  target_link_libraries(velmora_output_sheets PUBLIC velmora_output velmora_calc)
endif()
