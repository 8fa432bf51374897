# Install rules and packages (CPack): `cmake --build BUILD --target package`.
#
#   Linux    a Debian package qxd7-demo_<version>_<arch>.deb:
#              /usr/bin/qxd7_demo
#              /usr/share/man/man1/qxd7_demo.1.gz
#              /usr/share/bash-completion/completions/qxd7_demo
#              /usr/share/doc/qxd7-demo/{README.md,copyright,changelog.gz}
#   Windows  qxd7_demo-<version>-windows-<processor>.zip with qxd7_demo.exe
#            and README.md, nothing else: above all no PCANBasic.dll, which
#            would shadow the adapter maker's library beside the program.
#
# The simulated drive (qxd7_sim) and the stand-in adapter library are test
# tools of the build tree and are installed nowhere: the stand-in carries the
# adapter library's own name, so an installed copy could be loaded in place
# of the real one.

if(WIN32)
  install(TARGETS qxd7_demo RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})

elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(GNUInstallDirs)
  # Debian names allow no underscore; the program keeps its own name.
  set(QXD7_DEB_NAME qxd7-demo)
  set(QXD7_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${QXD7_DEB_NAME})
  set(QXD7_MAINTAINER "qxd7_demo maintainers <qxd7-demo@example.com>")

  # The Debian changelog names the version that is packaged; a new project
  # version needs its entry there first.
  set(QXD7_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
  file(STRINGS ${QXD7_CHANGELOG} changelog_top LIMIT_COUNT 1)
  if(NOT changelog_top MATCHES "^${QXD7_DEB_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "${QXD7_CHANGELOG} begins with \"${changelog_top}\"; "
                        "its first entry must be for ${QXD7_DEB_NAME} ${PROJECT_VERSION}")
  endif()

  # Manual page and changelog, compressed as Debian keeps them (gzip -9n:
  # best compression, no name or time stamp inside).
  find_program(QXD7_GZIP gzip REQUIRED)
  set(QXD7_MAN_GZ ${CMAKE_BINARY_DIR}/packaging/qxd7_demo.1.gz)
  set(QXD7_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  foreach(pair "${PROJECT_SOURCE_DIR}/docs/qxd7_demo.1;qxd7_demo.1" "${QXD7_CHANGELOG};changelog")
    list(GET pair 0 source)
    list(GET pair 1 name)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CMAKE_BINARY_DIR}/packaging/${name}
      COMMAND ${QXD7_GZIP} -9nf ${CMAKE_BINARY_DIR}/packaging/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
  endforeach()
  add_custom_target(qxd7_package_files ALL DEPENDS ${QXD7_MAN_GZ} ${QXD7_CHANGELOG_GZ})

  install(TARGETS qxd7_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QXD7_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES completion/qxd7_demo.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qxd7_demo)
  install(FILES README.md packaging/debian/copyright ${QXD7_CHANGELOG_GZ} DESTINATION ${QXD7_DOC_DIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME ${QXD7_DEB_NAME})
  set(CPACK_PACKAGE_CONTACT "${QXD7_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QXD7_MAINTAINER}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qxd7-demo_1.0.0_amd64.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends: from the binary, by dpkg-shlibdeps
  # Synopsis, then the extended description: English, then Chinese.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[drive a QX-D7 micro servo over CAN (SocketCAN)
qxd7_demo drives one QX-D7 micro servo drive on a classic CAN bus:
position moves in millimetres or raw steps (with an arrival check),
constant PWM, clear fault, status reads once or periodically, serial
number and version reads, a drive scan and script files for test
stations. It talks to a SocketCAN interface (can0, or any other set up
with ip link), or to the PCAN-Basic library when one is named. A dry
run prints every frame instead of sending it. All program texts are in
Chinese; the manual page qxd7_demo(1) is in English.

qxd7_demo 通过经典 CAN 总线驱动一台 QX-D7 微型伺服驱动器：
按毫米或原始值的位置控制（可确认到位）、恒 PWM、清故障、
单次或周期读取状态、读取 SN 和版本、扫描设备以及测试工位脚本。
默认使用 SocketCAN 接口；指定 --dll 时使用 PCAN-Basic 库。
报文预览（--dry-run）打印每一帧而不发送。程序界面为中文。]=])
else()
  install(TARGETS qxd7_demo RUNTIME DESTINATION bin)
  return()
endif()

set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build/")
include(CPack)
