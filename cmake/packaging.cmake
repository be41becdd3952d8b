# Installation layout and the Debian package (cpack -G DEB).
#
# The program looks for its module in data/ beside the executable, so both
# live in /usr/lib/kalmora and /usr/bin/kalmora is a link to the program.
# The fonts and icons are embedded in the module; the Qt plug-ins it loads at
# run time are named in Depends, the shared libraries are found by
# dpkg-shlibdeps.

set(KALMORA_LIB_DIR lib/kalmora)
install(TARGETS kalmora RUNTIME DESTINATION ${KALMORA_LIB_DIR})
install(TARGETS app LIBRARY DESTINATION ${KALMORA_LIB_DIR}/data)

set(pkg ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg})
file(CREATE_LINK ../lib/kalmora/kalmora ${pkg}/kalmora SYMBOLIC)
install(FILES ${pkg}/kalmora DESTINATION bin)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/kalmora.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kalmora.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/kalmora)

# Debian wants the changelog and the manual page compressed, reproducibly.
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(doc changelog kalmora.1)
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/${doc}
    OUTPUT_FILE ${pkg}/${doc}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_SOURCE_DIR}/packaging/kalmora.1)
install(FILES ${pkg}/changelog.gz DESTINATION share/doc/kalmora)
install(FILES ${pkg}/kalmora.1.gz DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kalmora)
set(CPACK_PACKAGE_CONTACT "Kalmora <soporte@kalmora.pe>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kalmora <soporte@kalmora.pe>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, qt6-image-formats-plugins, qt6-translations-l10n, pkexec | policykit-1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point of sale and back office for small shops in Peru")
set(CPACK_PACKAGE_DESCRIPTION "Kalmora sells with a barcode scanner, prints receipts on thermal rolls or
A4 paper, keeps products, stock per branch, customers and suppliers, and
issues electronic documents through the shop's invoicing service. It works
offline on a local database and shares each company's data between its
computers through a sync server.")
include(CPack)
