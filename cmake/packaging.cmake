# Packages, made by cpack in a configured and built tree (or by the package-*
# workflow presets):
#   Linux:   morbelt-<version>-linux-<processor>.tar.gz and
#            morbelt_<version>_<architecture>.deb
#   Windows: morbelt-<version>-windows-<processor>.zip
# A package holds what the install rules install, nothing chosen here: a new
# program joins every package with its install(TARGETS) rule and
# morbelt_install_manual() for its page.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The Morbelt developers")
set(CPACK_PACKAGE_CONTACT "The Morbelt developers <morbelt@morbelt.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Turns the analog calibration of a pressure transducer (NAME.CRF and NAME.CRT)
into its 256-byte digital calibration image, written as the Intel HEX file
NAME.HEX with a run log NAME.LOG. morbelt-verify checks a HEX file before it
is programmed into a device; morbelt-batch converts a whole lot in one
command, with a manifest; morbelt-history queries and checks the calibration
register.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)

string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-windows-${processor}")
else()
    set(CPACK_GENERATOR TGZ DEB)
    string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
    set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${system}-${processor}")

    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
    # The libraries the programs still load (the C library) become the
    # package's dependencies.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
# An archive unpacks to one top folder whose name holds no '.': morbelt
# cuts a name at its first '.', so a path through "morbelt-2.0.0-..." would
# cut every name given with its full path, as a drag and drop gives it. The
# version stays in the archive's file name (and the Windows README). The
# .deb installs into the system's folders instead; see package_layout.cmake.
set(MORBELT_ARCHIVE_FOLDER_WINDOWS "Morbelt")
set(MORBELT_ARCHIVE_FOLDER_UNIX "morbelt")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package_layout.cmake.in
    ${PROJECT_BINARY_DIR}/package_layout.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package_layout.cmake)

include(CPack)
