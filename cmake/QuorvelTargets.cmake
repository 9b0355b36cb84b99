# Common flags and the two helpers every folder uses: quorvel_library() and quorvel_test().

# Colour arithmetic must round once per operation: no fused multiply-add.
set(QUORVEL_COMMON_FLAGS -Wall -Wextra -ffp-contract=off)
if(QUORVEL_SANITIZE)
  list(APPEND QUORVEL_COMMON_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# quorvel_library(<folder> SOURCES ... [DEPS ...])
# One static library per source folder, named quorvel_<folder>.
function(quorvel_library folder)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quorvel_${folder} STATIC ${ARG_SOURCES})
  target_include_directories(quorvel_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(quorvel_${folder} PRIVATE ${QUORVEL_COMMON_FLAGS})
  target_link_libraries(quorvel_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# quorvel_test(<name> SOURCES ... [DEPS ...] [GUI])
# A GoogleTest executable whose cases are listed for CTest when the tests run.
# GUI tests need an X display (the test command runs everything under xvfb-run).
function(quorvel_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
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
  set(labels unit)
  if(ARG_GUI)
    set(labels gui)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS "${labels}" TIMEOUT 120
               ENVIRONMENT "LANG=C.UTF-8;LC_ALL=;LANGUAGE=")
endfunction()
