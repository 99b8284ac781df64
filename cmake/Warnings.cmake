# Our own sources build without warnings at JUCE's recommended warning flags (-Wall -Wextra
# -Wshadow and more); JUCE's headers are included as system headers so their warnings
# stay out of ours. -DDRIFTCOIL_WARNINGS_AS_ERRORS=ON (CI sets it) makes any warning in our
# own sources fail the build. JUCE's module sources compiled into the same targets are not
# ours: their flags stay as they are, warnings included.
option(DRIFTCOIL_WARNINGS_AS_ERRORS "Fail the build on any warning in the project's own sources" OFF)

# A directory given both as -I and -isystem is searched as a system directory. The joined
# spelling keeps CMake from folding the repeated -isystem flags into one.
set(driftcoil_juce_system_include_flags
    -isystem${JUCE_MODULES_DIR}
    -isystem${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK
    -isystem${JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK)

# Registers a target whose own sources get the flags above.
function(driftcoil_own_code target)
    set_property(GLOBAL APPEND PROPERTY DRIFTCOIL_OWN_TARGETS ${target})
endfunction()

# Called once everything is defined: the flags on the own sources of every registered target.
function(_driftcoil_own_sources_flags)
    set(flags ${driftcoil_juce_system_include_flags})
    if(DRIFTCOIL_WARNINGS_AS_ERRORS)
        list(APPEND flags -Werror)
    endif()
    get_property(targets GLOBAL PROPERTY DRIFTCOIL_OWN_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(sources ${target} SOURCES)
        get_target_property(directory ${target} SOURCE_DIR)
        set(own)
        foreach(source IN LISTS sources)
            if(source MATCHES "^\\$<")
                continue()
            endif()
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} OUTPUT_VARIABLE path)
            cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE inside)
            cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
            if(inside AND NOT generated AND NOT path MATCHES "/node_modules/" AND path MATCHES "\\.(c|cpp)$")
                list(APPEND own ${path})
            endif()
        endforeach()
        if(own)
            set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${flags})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _driftcoil_own_sources_flags)
