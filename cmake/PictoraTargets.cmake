# The two libraries every folder adds its sources to.
#   pictora_core: everything that needs no widget. It links no Qt Widgets, PrintSupport or Multimedia,
#                 but Qt's include root would still let <QtWidgets/QWidget> through:
#                 scripts/check-sources fails on every such include in its files.
#   pictora_ui:   widgets, canvas and dialogs
add_library(pictora_core STATIC)
target_include_directories(pictora_core PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(pictora_core
  PUBLIC pictora_options Qt6::Core Qt6::Gui Qt6::Network SQLite::SQLite3
  PUBLIC simdjson::simdjson
  PRIVATE nlohmann_json::nlohmann_json)

add_library(pictora_ui STATIC)
target_link_libraries(pictora_ui
  PUBLIC pictora_core Qt6::Widgets Qt6::PrintSupport Qt6::Multimedia)
if(NOT WIN32)
  target_link_libraries(pictora_ui PUBLIC Qt6::Svg)
endif()
