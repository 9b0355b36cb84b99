# Common flags and the two helpers every folder uses: quorvel_library() and quorvel_test().

# Colour arithmetic must round once per operation: no fused multiply-add.
set(QUORVEL_COMMON_FLAGS -Wall -Wextra -ffp-contract=off)
if(QUORVEL_SANITIZE)
  list(APPEND QUORVEL_COMMON_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QUORVEL_TSAN)
  if(QUORVEL_SANITIZE)
    message(FATAL_ERROR "QUORVEL_TSAN and QUORVEL_SANITIZE cannot be combined")
  endif()
  list(APPEND QUORVEL_COMMON_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# quorvel_library(<name> SOURCES ... [DEPS ...])
# One static library per source folder, named quorvel_<name>. A library whose sources have not arrived yet
# is an interface library with the same dependencies, so that its users link it already.
function(quorvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    add_library(quorvel_${name} INTERFACE)
    target_include_directories(quorvel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorvel_${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(quorvel_${name} STATIC ${ARG_SOURCES})
  target_include_directories(quorvel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(quorvel_${name} PRIVATE ${QUORVEL_COMMON_FLAGS})
  target_link_libraries(quorvel_${name} PUBLIC ${ARG_DEPS})
endfunction()

# quorvel_gui_library(<folder> [DEPS ...])
# The windows of a subsystem: every .cpp file in <folder>/gui/ becomes quorvel_<folder>_gui, which links
# the subsystem's Tk-free library quorvel_<folder> and the widget set. The Tk-free library itself never
# links Tk (scripts/check-layers keeps the includes in the same order).
function(quorvel_gui_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB gui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp)
  quorvel_library(${folder}_gui SOURCES ${gui_sources}
    DEPS quorvel_${folder} quorvel_widgets quorvel_i18n quorvel_theme_gui quorvel_tk ${ARG_DEPS})
endfunction()

# quorvel_test(<name> SOURCES ... [DEPS ...] [GUI] [THREADS])
# A GoogleTest executable whose cases are listed for CTest when the tests run.
# GUI tests need an X display (the test command runs everything under xvfb-run). The tests that start
# threads, the GUI tests (the application's workers) and those marked THREADS, are the ones the test
# command runs again under ThreadSanitizer (ctest -L "gui|threads").
function(quorvel_test name)
  cmake_parse_arguments(ARG "GUI;THREADS" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_GUI)
    # Each GUI test process gets an X display of its own (tests/fakes/private_display.cpp).
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/fakes/private_display.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUORVEL_COMMON_FLAGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QUORVEL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    QUORVEL_DATA_DIR="${PROJECT_SOURCE_DIR}/data")
  # The application a test builds converts images with the logo converter of this build.
  if(TARGET quorvel-logo-convert)
    add_dependencies(${name} quorvel-logo-convert)
    target_compile_definitions(${name} PRIVATE QUORVEL_LOGO_CONVERTER="$<TARGET_FILE:quorvel-logo-convert>")
  endif()
  # One label per test (the discovered tests take a single value): "gui", else "threads", else "unit".
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  elseif(ARG_THREADS)
    set(labels threads)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS "${labels}" TIMEOUT 120
               ENVIRONMENT "LANG=C.UTF-8;LC_ALL=;LANGUAGE=")
endfunction()
