# The programs link the C++ runtime into themselves. Dynamically linked,
# libstdc++ costs every run its loading and relocation, the larger part of the
# start-up of a run that fails at once; scripts start the program once per
# device. Unused parts of the runtime are dropped at link time. Windows builds
# are linked wholly static by the toolchain file instead.
#
# Off for the sanitizer and fuzzing builds, whose runtimes expect the shared
# C++ library.
include(CheckLinkerFlag)

set(MORBELT_STATIC_RUNTIME_FLAGS "")
if(NOT WIN32 AND NOT APPLE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    option(MORBELT_STATIC_RUNTIME "Link libstdc++ and libgcc statically into the programs" ON)
    if(MORBELT_STATIC_RUNTIME)
        set(MORBELT_STATIC_RUNTIME_FLAGS -static-libstdc++ -static-libgcc)
        check_linker_flag(CXX "LINKER:--gc-sections" MORBELT_LINKER_GC_SECTIONS)
        if(MORBELT_LINKER_GC_SECTIONS)
            list(APPEND MORBELT_STATIC_RUNTIME_FLAGS "LINKER:--gc-sections")
        endif()
        # The static C++ runtime's text-to-double conversion wants just
        # fegetround and fesetround of the math library; taken from its archive,
        # they spare every run the loading of the whole shared library.
        set(static_libm_flags "LINKER:-u,fegetround" "LINKER:-u,fesetround" "-l:libm.a")
        check_linker_flag(CXX "LINKER:-u,fegetround;LINKER:-u,fesetround;-l:libm.a"
            MORBELT_LINKER_STATIC_LIBM)
        if(MORBELT_LINKER_STATIC_LIBM)
            list(APPEND MORBELT_STATIC_RUNTIME_FLAGS ${static_libm_flags})
        endif()
    endif()
endif()

# morbelt_static_runtime(<target>...): links the runtime into each executable.
function(morbelt_static_runtime)
    foreach(target IN LISTS ARGN)
        target_link_options(${target} PRIVATE ${MORBELT_STATIC_RUNTIME_FLAGS})
    endforeach()
endfunction()

# Every executable defined under src/ is a program that gets installed: a new
# program gets the static runtime without a line of its own.
function(morbelt_static_runtime_for_programs)
    set(pending ${PROJECT_SOURCE_DIR})
    set(src ${PROJECT_SOURCE_DIR}/src)
    while(pending)
        list(POP_FRONT pending directory)
        get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND pending ${subdirectories})
        cmake_path(IS_PREFIX src "${directory}" NORMALIZE under_src)
        if(NOT under_src)
            continue()
        endif()
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                morbelt_static_runtime(${target})
            endif()
        endforeach()
    endwhile()
endfunction()
