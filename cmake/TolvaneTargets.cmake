# tolvane_library(NAME DIR [DEPS ...]): a library of every .cpp below DIR; an interface
# library while DIR holds headers only. Sources are globbed so that a new file needs no edit here.
function(tolvane_library name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  tolvane_library_of(${name} "${sources}" ${ARGN})
endfunction()

# tolvane_folder_library(NAME DIR [DEPS ...]): the same for the .cpp files of DIR alone, for a
# folder whose subfolders are parts of their own.
function(tolvane_folder_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  tolvane_library_of(${name} "${sources}" ${ARGN})
endfunction()

function(tolvane_library_of name sources)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tolvane_test(NAME DIR LIBS...): one GoogleTest executable of every .cpp in DIR, registered with CTest.
function(tolvane_test name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} tolvane_test_support GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${name})
endfunction()
