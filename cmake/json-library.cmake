# nlohmann/json, header-only: the target nlohmann_json::nlohmann_json, also in
# the Windows cross build, whose find root holds no such header. A header-only
# library has no architecture, so the host's copy serves both builds; it is
# copied into the build tree, since the host's include folder itself holds the
# host's C library headers, which must not shadow the cross compiler's.
find_package(nlohmann_json 3 QUIET)
if(NOT TARGET nlohmann_json::nlohmann_json)
  find_path(QXD7_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${QXD7_NLOHMANN_JSON_INCLUDE}/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/json-include)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${PROJECT_BINARY_DIR}/json-include)
endif()
