# Small helpers shared by every area's CMakeLists.txt.

set(TESSALY_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(TESSALY_WERROR)
  list(APPEND TESSALY_WARNINGS -Werror)
endif()

# Adds a subdirectory only when it has a CMakeLists.txt of its own.
function(tessaly_add_area dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endfunction()

# Every .cpp below the folders, less the paths matching the EXCLUDE regular expression.
function(tessaly_collect out dirs exclude)
  set(sources)
  foreach(d ${dirs})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(exclude)
    list(FILTER sources EXCLUDE REGEX "${exclude}")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# tessaly_library(NAME DIRS dir... [EXCLUDE regex] [DEPS target...] [INCLUDES dir...])
# A static library of every .cpp below the given folders (relative to the current list file).
# The repository's src/ folder is on the include path, so headers are included as
# "platform/scene/Node.h", "board/core/BoardGeometry.h" and so on.
function(tessaly_library name)
  cmake_parse_arguments(L "" "EXCLUDE" "DIRS;DEPS;INCLUDES" ${ARGN})
  tessaly_collect(sources "${L_DIRS}" "${L_EXCLUDE}")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${L_INCLUDES})
    target_compile_options(${name} PRIVATE ${TESSALY_WARNINGS})
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${L_INCLUDES})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# tessaly_test(NAME DIRS dir... [EXCLUDE regex] DEPS target...)
# One GoogleTest executable of every .cpp below the folders, registered with ctest.
function(tessaly_test name)
  cmake_parse_arguments(T "" "EXCLUDE" "DIRS;DEPS" ${ARGN})
  tessaly_collect(sources "${T_DIRS}" "${T_EXCLUDE}")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${TESSALY_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSALY_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets"
    TESSALY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# tessaly_bench(NAME SOURCES file... DEPS target...)
function(tessaly_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_compile_options(${name} PRIVATE ${TESSALY_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE TESSALY_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
endfunction()
