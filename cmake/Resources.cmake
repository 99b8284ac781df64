# Embedded resources: the generator tool writes every picture, font and impulse response
# into the build tree, and JUCE's binary-data generator compiles them, in this order, into
# the resource table (namespace BinaryData, header BinaryData.h, target DriftcoilData).
#
# The shared code links the table, so every target built on it does too. The generator
# runs on JUCE's modules alone (tools/CMakeLists.txt), never on the shared code.

set(DRIFTCOIL_RESOURCE_IMAGES
    background.png bypass_button.png cancel_button.png clipping.png delete_button.png
    delete_icon.png delete_user_preset_window.png input_output_slider.png main_slider.png
    meter.png modulation_button.png preset_dropdown.png preset_left_button.png
    preset_right_button.png reverb_arrow_down.png reverb_arrow_up.png save_button.png
    save_icon.png save_user_preset_window.png small_slider1.png small_slider2.png
    small_slider3.png small_slider4.png switch.png)
set(DRIFTCOIL_RESOURCE_FONTS helvetica-webfont.ttf helvetica_bold.ttf)
set(DRIFTCOIL_RESOURCE_IMPULSE_RESPONSES
    "202W.wav" "EP-250.wav" "MX-6.wav" "RA-500.wav" "Space Echo I.wav" "Space Echo II.wav"
    "Spring King.wav" "Great British Hawk.wav" "Great British Spring.wav" "RV-1 (Full).wav"
    "RV-1 (Limited).wav" "RV-1 H-12.wav" "RV-1.wav" "RV-100.wav" "SpacExpander (Full).wav"
    "Surfy.wav" "TR-2 (Over-Overdriven).wav" "'63 Dark Spring II.wav" "'63 Dark Spring.wav"
    "'68 Super Reverb (Full).wav" "'68 Super Reverb.wav" "SpacExpander.wav"
    "HR-12 (Wide Chorus).wav" "HR-12.wav" "O-11.wav" "RA-500TS.wav" "TR-2 (Overdriven).wav"
    "TR-2.wav" "TrueVerb (Long).wav" "TrueVerb (Short).wav" "TrueVerb (Tank).wav"
    "EP-250 (Mod Delay).wav" "Great British Spring (Flanged).wav" "Kitchen Sink.wav"
    "RA-500 (Slow).wav" "RV-1 (Reversed).wav" "Surfy (Slow).wav" "TR-2 (Mod Delay).wav")

# Regular and bold sans-serif faces (Debian's fonts-liberation2, SIL OFL 1.1), embedded
# under a family name of the project's own.
find_file(DRIFTCOIL_REGULAR_FONT LiberationSans-Regular.ttf
    PATHS /usr/share/fonts/truetype/liberation2 NO_DEFAULT_PATH REQUIRED)
find_file(DRIFTCOIL_BOLD_FONT LiberationSans-Bold.ttf
    PATHS /usr/share/fonts/truetype/liberation2 NO_DEFAULT_PATH REQUIRED)

# Every source of tools/resgen belongs to the generator (pictures, fonts, responses).
# The pictures come from the artwork library (tools/CMakeLists.txt), which its preview tool shares.
file(GLOB driftcoil_resgen_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tools/resgen/*.cpp)
list(FILTER driftcoil_resgen_sources EXCLUDE REGEX "/Artwork(Main)?\\.cpp$")
add_executable(driftcoil-resgen ${driftcoil_resgen_sources})
target_link_libraries(driftcoil-resgen PRIVATE driftcoil_artwork driftcoil_drawing_juce pffft)
target_include_directories(driftcoil-resgen PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tools/resgen)
driftcoil_own_code(driftcoil-resgen)

set(DRIFTCOIL_RESOURCE_DIR ${CMAKE_BINARY_DIR}/Resources)
set(DRIFTCOIL_RESOURCE_FILES)
foreach(name IN LISTS DRIFTCOIL_RESOURCE_IMAGES DRIFTCOIL_RESOURCE_FONTS DRIFTCOIL_RESOURCE_IMPULSE_RESPONSES)
    list(APPEND DRIFTCOIL_RESOURCE_FILES "${DRIFTCOIL_RESOURCE_DIR}/${name}")
endforeach()

# juce_add_binary_data checks at configure time that its files exist. Stand-ins with an
# old time stamp satisfy the check and leave every output out of date, so the first build
# runs the generator.
file(MAKE_DIRECTORY ${DRIFTCOIL_RESOURCE_DIR})
foreach(resource IN LISTS DRIFTCOIL_RESOURCE_FILES)
    if(NOT EXISTS "${resource}")
        file(TOUCH "${resource}")
        execute_process(COMMAND touch -d "2000-01-01 00:00:00" "${resource}")
    endif()
endforeach()

# The machine is shared while building: the generator runs at a lower priority.
find_program(DRIFTCOIL_NICE nice)
set(driftcoil_resgen_nice)
if(DRIFTCOIL_NICE)
    set(driftcoil_resgen_nice ${DRIFTCOIL_NICE} -n 10)
endif()

# Sanitizer builds may borrow the normal build's generator: its output is the same, and an
# instrumented one takes many times longer.
set(DRIFTCOIL_RESOURCE_GENERATOR "" CACHE FILEPATH "An already built driftcoil-resgen to use instead of this build's")
set(driftcoil_resgen $<TARGET_FILE:driftcoil-resgen>)
set(driftcoil_resgen_dependency driftcoil-resgen)
if(DRIFTCOIL_RESOURCE_GENERATOR)
    set(driftcoil_resgen ${DRIFTCOIL_RESOURCE_GENERATOR})
    set(driftcoil_resgen_dependency ${DRIFTCOIL_RESOURCE_GENERATOR})
endif()

# Re-run only when the generator (its code) or the source fonts change.
add_custom_command(
    OUTPUT ${DRIFTCOIL_RESOURCE_FILES}
    COMMAND ${driftcoil_resgen_nice} ${driftcoil_resgen} ${DRIFTCOIL_RESOURCE_DIR}
            ${DRIFTCOIL_REGULAR_FONT} ${DRIFTCOIL_BOLD_FONT}
    DEPENDS ${driftcoil_resgen_dependency} ${DRIFTCOIL_REGULAR_FONT} ${DRIFTCOIL_BOLD_FONT}
    COMMENT "Generating pictures, fonts and impulse responses"
    VERBATIM)

juce_add_binary_data(DriftcoilData SOURCES ${DRIFTCOIL_RESOURCE_FILES})
# Hidden, so that the plug-in modules it is linked into do not export the table.
set_target_properties(DriftcoilData PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# The shared code includes the generated header; the wrappers, tests, benchmarks and tools
# get the table (and the header) with the shared code.
target_link_libraries(Driftcoil PUBLIC DriftcoilData)

# juce_add_binary_data's own command only depends on its list of names: make the
# generated sources depend on the resource files themselves.
get_target_property(driftcoil_data_sources DriftcoilData SOURCES)
list(GET driftcoil_data_sources 0 driftcoil_data_first_source)
add_custom_command(OUTPUT ${driftcoil_data_first_source} APPEND DEPENDS ${DRIFTCOIL_RESOURCE_FILES})
