# Makes one installable manual page (see manuals.cmake):
#   cmake -DSOURCE=<page> -DOUTPUT=<file> -DVERSION=<version>
#         [-DGZIP=<gzip>] [-DGROFF=<groff> [-DSTRICT=ON] [-DLINE_ENDS=LF]]
#         -P manual_page.cmake
# With STRICT, a warning of groff fails the build, as compiler warnings do
# with MORBELT_WARNINGS_AS_ERRORS. Text rendered by groff has CR LF line ends
# (the Windows package) unless LINE_ENDS is LF (the copies in docs/).
# The fourth field of .TH, the footer's source, becomes "Morbelt <version>".
file(READ "${SOURCE}" text)
set(field "(\"[^\"\n]*\"|[^ \"\n]+)")
string(REGEX MATCH "(^|\n)\\.TH +${field} +${field} +${field} +${field}" header "${text}")
if(NOT header)
    message(FATAL_ERROR "${SOURCE}: no .TH line with name, section, date and source")
endif()
string(REGEX REPLACE "(\\.TH +${field} +${field} +${field} +)${field}"
    "\\1\"Morbelt ${VERSION}\"" stamped_header "${header}")
string(REPLACE "${header}" "${stamped_header}" text "${text}")

cmake_path(GET OUTPUT PARENT_PATH directory)
file(MAKE_DIRECTORY "${directory}")
if(GROFF)
    set(stamped "${OUTPUT}.man")
    file(WRITE "${stamped}" "${text}")
    # Plain text: no overstriking for bold or underline, ASCII only.
    execute_process(COMMAND "${GROFF}" -man -Tascii -P-cbou -ww "${stamped}"
        OUTPUT_VARIABLE rendered ERROR_VARIABLE errors RESULT_VARIABLE status)
    file(REMOVE "${stamped}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${SOURCE}: groff failed (${status}):\n${errors}")
    elseif(NOT errors STREQUAL "")
        if(STRICT)
            message(FATAL_ERROR "${SOURCE}: groff warnings:\n${errors}")
        endif()
        message(WARNING "${SOURCE}: groff warnings:\n${errors}")
    endif()
    string(REPLACE "\r\n" "\n" rendered "${rendered}")
    if(NOT LINE_ENDS STREQUAL "LF")
        string(REPLACE "\n" "\r\n" rendered "${rendered}")
    endif()
    file(WRITE "${OUTPUT}" "${rendered}")
elseif(GZIP)
    string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
    file(WRITE "${plain}" "${text}")
    # -n: no name or time stamp inside, so equal pages give equal files.
    execute_process(COMMAND "${GZIP}" -9nf "${plain}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${SOURCE}: gzip failed (${status})")
    endif()
else()
    file(WRITE "${OUTPUT}" "${text}")
endif()
