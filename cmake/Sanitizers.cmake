# Instrumented builds, each in a build folder of its own (scripts/sanitize.sh, scripts/tsan.sh):
#   -DDRIFTCOIL_SANITIZE="address;undefined"   every target under ASan and UBSan
#   -DDRIFTCOIL_SANITIZE=thread                every target under TSan
#   -DDRIFTCOIL_FUZZ=ON                         (clang) libFuzzer targets too, with coverage
#                                               instrumentation everywhere, so JUCE is compiled
#                                               once for the sanitized tests and the fuzzers
set(DRIFTCOIL_SANITIZE "" CACHE STRING "Sanitizers for the whole build, e.g. address;undefined or thread")
option(DRIFTCOIL_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(DRIFTCOIL_SANITIZE)
    list(JOIN DRIFTCOIL_SANITIZE "," driftcoil_sanitizers)
    add_compile_options(-fsanitize=${driftcoil_sanitizers} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${driftcoil_sanitizers})
    # GNU ld takes many minutes over each instrumented plug-in module; lld takes seconds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_link_options(-fuse-ld=lld)
    endif()

    # The plug-in modules leave the sanitizer runtime to the executable that loads them, so they
    # cannot be linked with --no-undefined (which JUCE adds); -z undefs, given later, lifts it.
    function(_driftcoil_allow_runtime_symbols)
        foreach(module Driftcoil_VST3 Driftcoil_LV2)
            if(TARGET ${module})
                target_link_options(${module} PRIVATE "-Wl,-z,undefs")
            endif()
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _driftcoil_allow_runtime_symbols)
endif()

if(DRIFTCOIL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "DRIFTCOIL_FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
