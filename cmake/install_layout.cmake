# Where installed files go. Linux and other Unix systems: the usual hierarchy
# (GNUInstallDirs), manual pages under man/, documents and the example pair
# under share/doc/morbelt (with README's guide in docs/). Windows: one folder that is used where it is
# unpacked, with the programs, README.txt and LICENSE.txt at the top and
# manuals\ and examples\ beside them.
if(WIN32)
    set(CMAKE_INSTALL_BINDIR "." CACHE PATH "Programs")
endif()
include(GNUInstallDirs)
if(WIN32)
    set(MORBELT_INSTALL_DOCDIR ".")
    set(MORBELT_INSTALL_MANUALDIR "manuals")
    set(MORBELT_INSTALL_EXAMPLEDIR "examples")
else()
    set(MORBELT_INSTALL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
    set(MORBELT_INSTALL_MANUALDIR "${CMAKE_INSTALL_MANDIR}")
    set(MORBELT_INSTALL_EXAMPLEDIR "${CMAKE_INSTALL_DOCDIR}/examples")
endif()

# The license and the example pair go with every installation. Windows gets
# text files with CR LF line ends, which every editor there shows as lines.
install(FILES ${PROJECT_SOURCE_DIR}/examples/PT4471.CRF ${PROJECT_SOURCE_DIR}/examples/PT4471.CRT
    DESTINATION ${MORBELT_INSTALL_EXAMPLEDIR})
if(WIN32)
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt
        @ONLY NEWLINE_STYLE CRLF)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${PROJECT_BINARY_DIR}/README.txt
        @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt ${PROJECT_BINARY_DIR}/README.txt
        DESTINATION ${MORBELT_INSTALL_DOCDIR})
else()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${MORBELT_INSTALL_DOCDIR})
    # README's links lead into docs/: the guide, the manual pages as text and
    # the pictures keep their places beside it.
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${MORBELT_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.txt" PATTERN "*.svg" PATTERN "*.png")
endif()
