# The Qt-free Windows sources and their tests, cross-built with mingw-w64 and run
# under wine, so the Win32 code paths are exercised without a Windows machine.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DPICTORA_WINDOWS_LAYER=ON
if(NOT WIN32)
  message(FATAL_ERROR "PICTORA_WINDOWS_LAYER builds for Windows only: "
                      "add -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake")
endif()

set(pictora_windows_sources
  src/base/ParentConsole.cpp src/base/ParentConsole.h
  src/base/RegistryAccessor.cpp src/base/RegistryAccessor.h
  src/base/WinRegistry.cpp src/base/WinRegistry.h
  src/config/ServiceManager.cpp src/config/ServiceManager.h
  src/encoder/WinSerialLine.cpp src/encoder/WinSerialLine.h
  tools/bs2sim/SimulatorPlatform.cpp tools/bs2sim/SimulatorPlatform.h
)
set(pictora_windows_test_sources
  tests/base/ParentConsoleTest.cpp
  tests/base/RegistryAccessorTest.cpp
  tests/bs2sim/SimulatorPlatformTest.cpp
  tests/config/ServiceManagerTest.cpp
  tests/encoder/WinSerialLineTest.cpp
)

# GoogleTest from Debian's source package, built with the cross compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(pictora_windows STATIC ${pictora_windows_sources})
target_include_directories(pictora_windows PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools/bs2sim)
target_compile_definitions(pictora_windows PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(pictora_windows PUBLIC pictora_options advapi32 ws2_32)

# The service the service manager's tests create, start and stop; beside the tests' .exe.
add_executable(pictora_test_service tests/config/TestService.cpp)
target_link_libraries(pictora_test_service PRIVATE pictora_options advapi32)
target_compile_definitions(pictora_test_service PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# A program of the GUI subsystem, as pictora.exe is, for the console tests; beside the tests' .exe.
add_executable(pictora_console_child WIN32 tests/base/ConsoleChild.cpp)
target_link_libraries(pictora_console_child PRIVATE pictora_windows)
target_link_options(pictora_console_child PRIVATE -static)

add_executable(windows_layer_tests ${pictora_windows_test_sources})
target_link_libraries(windows_layer_tests PRIVATE pictora_windows gtest_main shell32)
add_dependencies(windows_layer_tests pictora_test_service pictora_console_child)
# Static runtime: the .exe runs under wine without the mingw DLLs beside it.
target_link_options(windows_layer_tests PRIVATE -static)
target_link_options(pictora_test_service PRIVATE -static)

enable_testing()
# The serial line's tests talk to the simulated reader on the COM port that PICTORA_TEST_READER_PORT
# names; scripts/test starts it and links the port in the prefix.
add_test(NAME windows_layer_tests COMMAND windows_layer_tests)
# Wine's own errors of starting processes and mapping memory stay in the output, so a process that
# wine loses says why.
set_tests_properties(windows_layer_tests PROPERTIES
  ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix;WINEDEBUG=-all,err+process,err+virtual")
