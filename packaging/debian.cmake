# cpack -G DEB: Debian's split into the run-time library, its development files and the
# programs. Each package carries its copyright and changelog; the library package its
# shlibs and symbols files and the ldconfig trigger (no maintainer scripts).
set(kv_deb_dir ${CMAKE_CURRENT_BINARY_DIR}/debian)
set(kv_maintainer "Korvanta service <service@korvanta.example>")

# All three packages come from one source, whose changelog they share.
set(kv_source_package ${KV_PROGRAMS_PACKAGE})
configure_file(debian/changelog.in ${kv_deb_dir}/changelog @ONLY)
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${kv_deb_dir}/changelog.gz
  COMMAND ${GZIP} -9nkf ${kv_deb_dir}/changelog DEPENDS ${kv_deb_dir}/changelog VERBATIM)
add_custom_target(kv_changelog ALL DEPENDS ${kv_deb_dir}/changelog.gz)
foreach(component lib dev programs)
  string(TOUPPER ${component} upper)
  install(FILES debian/copyright ${kv_deb_dir}/changelog.gz
          DESTINATION share/doc/${KV_${upper}_PACKAGE} COMPONENT ${component})
endforeach()

# The symbols file lists what the built library exports, so it cannot fall behind it.
configure_file(debian/shlibs.in ${kv_deb_dir}/shlibs @ONLY)
configure_file(debian/triggers ${kv_deb_dir}/triggers COPYONLY)
find_program(KV_NM nm REQUIRED)
add_custom_command(OUTPUT ${kv_deb_dir}/symbols
  COMMAND ${CMAKE_COMMAND} -DNM=${KV_NM} -DLIBRARY=$<TARGET_FILE:KV_Standard>
          -DSONAME=$<TARGET_SONAME_FILE_NAME:KV_Standard> -DPACKAGE=${KV_LIB_PACKAGE}
          -DDEV_PACKAGE=${KV_DEV_PACKAGE} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${kv_deb_dir}/symbols -P ${CMAKE_CURRENT_SOURCE_DIR}/debian/symbols.cmake
  DEPENDS KV_Standard ${CMAKE_CURRENT_SOURCE_DIR}/debian/symbols.cmake VERBATIM)
add_custom_target(kv_symbols ALL DEPENDS ${kv_deb_dir}/symbols)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev programs)
set(CPACK_PACKAGE_NAME ${KV_PROGRAMS_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${kv_source_package})
set(CPACK_PACKAGE_VENDOR Korvanta)
set(CPACK_PACKAGE_CONTACT ${kv_maintainer})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS OFF)
set(kv_exact "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${KV_LIB_PACKAGE})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA
  ${kv_deb_dir}/shlibs ${kv_deb_dir}/symbols ${kv_deb_dir}/triggers)
# CPack indents the extended description itself.
set(CPACK_COMPONENT_LIB_DESCRIPTION "access library for touch-screen controllers
libKV_Standard finds projected-capacitive touch-screen controllers on USB HID,
behind the vendor's kernel driver and on serial ports, and reads and writes
their information, parameters, diagnostic data and firmware through plain C
functions.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${KV_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${KV_LIB_PACKAGE} ${kv_exact}")
set(CPACK_COMPONENT_DEV_DESCRIPTION "access library for touch-screen controllers (development files)
The C headers of libKV_Standard under /usr/include/kv_standard, the link to
the shared library, its pkg-config file (kv_standard) and its CMake package
(find_package(KVStandard)).")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME ${KV_PROGRAMS_PACKAGE})
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION electronics)
# The programs load the library by its SONAME at run time, which shlibdeps cannot see.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "${KV_LIB_PACKAGE} ${kv_exact}")
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "service and production tool for touch-screen controllers
QTXUtility (desktop program), qtx (command line for scripts and headless
production stations) and kvsim (a simulated controller), with the desktop
entry, the udev rule giving the user at the seat the controllers, the manual
pages and the shell completion.")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/debian/drop_ldconfig_scripts.cmake)
include(CPack)
