# GoogleTest for a build whose target differs from the host (the Windows cross
# build): Debian ships GoogleTest built for the host only, so it is built here
# for the target from the sources in the googletest package. Afterwards the
# targets GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main
# exist as an installed GoogleTest provides them, and find_package(GTest)
# finds this build through a package configuration of its own.
set(QXD7_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
if(NOT EXISTS ${QXD7_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${QXD7_GOOGLETEST_SOURCE_DIR} (Debian package googletest)")
endif()

set(INSTALL_GTEST OFF)  # nothing of it goes into the package
set(BUILD_GMOCK ON)
add_subdirectory(${QXD7_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest brings its own warning flags; the project's do not apply to it.
foreach(gtest_target gtest gtest_main gmock gmock_main)
  set_property(TARGET ${gtest_target} PROPERTY COMPILE_OPTIONS "")
endforeach()

file(STRINGS ${QXD7_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt gtest_version_line REGEX "set\\(GOOGLETEST_VERSION")
string(REGEX MATCH "[0-9]+(\\.[0-9]+)*" gtest_version "${gtest_version_line}")
set(gtest_config_dir ${CMAKE_BINARY_DIR}/googletest-config)
file(WRITE ${gtest_config_dir}/GTestConfig.cmake
     "# GoogleTest built in this tree (cmake/googletest-from-source.cmake); its targets already exist.\n")
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${gtest_config_dir}/GTestConfigVersion.cmake
                                 VERSION ${gtest_version} COMPATIBILITY SameMajorVersion)
set(GTest_DIR ${gtest_config_dir} CACHE PATH "GoogleTest package configuration" FORCE)
