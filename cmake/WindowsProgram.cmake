# The Windows program: GUI subsystem, icon and version resource, and the icons rendered from
# their SVG sources to PNG on the build host (no Qt Svg on Windows).
#   PICTORA_SVGTOPNG: the build host's svgtopng (tools/svgtopng, built by scripts/build-windows)
set(PICTORA_SVGTOPNG "" CACHE FILEPATH "The build host's svgtopng, which renders the icons")
if(NOT EXISTS "${PICTORA_SVGTOPNG}")
  message(FATAL_ERROR "The Windows build renders its icons with the build host's svgtopng: "
                      "give it as -DPICTORA_SVGTOPNG=<path> (scripts/build-windows does).")
endif()

set(pictora_icons_source ${PROJECT_SOURCE_DIR}/images/icones)
set(pictora_icons_out ${CMAKE_BINARY_DIR}/icones)
file(STRINGS ${pictora_icons_source}/icones.qrc pictora_icon_lines REGEX "<file>")
set(pictora_svgs)
set(pictora_icon_files)
set(pictora_qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/icones\">\n")
foreach(line IN LISTS pictora_icon_lines)
  string(REGEX REPLACE ".*<file>(.*)</file>.*" "\\1" name "${line}")
  if(name MATCHES "\\.svg$")
    string(REGEX REPLACE "\\.svg$" ".png" png "${name}")
    list(APPEND pictora_svgs ${pictora_icons_source}/${name})
    list(APPEND pictora_icon_files ${pictora_icons_out}/${png})
    string(APPEND pictora_qrc "    <file alias=\"${png}\">${pictora_icons_out}/${png}</file>\n")
  else()
    string(APPEND pictora_qrc "    <file alias=\"${name}\">${pictora_icons_source}/${name}</file>\n")
  endif()
endforeach()
string(APPEND pictora_qrc "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${pictora_icons_out}/icones.qrc CONTENT "${pictora_qrc}")

set(PICTORA_ICO ${CMAKE_BINARY_DIR}/pictora.ico)
add_custom_command(
  OUTPUT ${pictora_icon_files} ${PICTORA_ICO}
  COMMAND ${PICTORA_SVGTOPNG} ${pictora_icons_out} 64 ${pictora_svgs}
  COMMAND ${PICTORA_SVGTOPNG} --ico ${PICTORA_ICO} ${pictora_icons_source}/app-1.svg
  DEPENDS ${pictora_svgs} ${PICTORA_SVGTOPNG}
  COMMENT "Rendering the icons to PNG")
# The resource keeps its name, so the program registers it as on Linux.
add_custom_command(
  OUTPUT ${pictora_icons_out}/qrc_icones.cpp
  COMMAND Qt6::rcc --name icones -o ${pictora_icons_out}/qrc_icones.cpp ${pictora_icons_out}/icones.qrc
  DEPENDS ${pictora_icon_files} ${pictora_icons_out}/icones.qrc
  COMMENT "Packing the icons")
set_source_files_properties(${pictora_icons_out}/qrc_icones.cpp PROPERTIES SKIP_AUTOGEN ON)
target_sources(pictora_ui PRIVATE ${pictora_icons_out}/qrc_icones.cpp)

configure_file(${PROJECT_SOURCE_DIR}/resources/windows/pictora.rc.in ${CMAKE_BINARY_DIR}/pictora.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/pictora.rc PROPERTIES OBJECT_DEPENDS ${PICTORA_ICO})
enable_language(RC)
target_sources(pictora PRIVATE ${CMAKE_BINARY_DIR}/pictora.rc)
set_target_properties(pictora PROPERTIES WIN32_EXECUTABLE ON)

# The test desk of the shared card log and templates, for scripts/test-windows: it runs under wine on
# the installed program's DLLs against the PostgreSQL server of the Linux tests. Not built by default.
if(PICTORA_SERVER_STORE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(pg_desk EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/template_store/PgDesk.cpp)
  target_link_libraries(pg_desk PRIVATE pictora_core gtest)
  target_include_directories(pg_desk PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
