# Script mode, run after JUCE has written the LV2 bundle's Turtle files: corrects the two things
# JUCE 7's wrapper gets wrong for this plug-in.
#   cmake -DBUNDLE=<Driftcoil.lv2> -DVERSION=<major.minor.patch> -P Lv2Metadata.cmake
# - Class: JUCE writes plain lv2:Plugin; hosts file the plug-in under its class, a reverb.
# - Version: JUCE copies minor.patch into lv2:minorVersion/microVersion, and LV2 calls minor
#   version 0 or any odd number a development version that hosts should flag. The LV2 major version
#   lives in the URI, so ours maps as: lv2:minorVersion = 2 × (minor + 1), lv2:microVersion =
#   2 × patch (1.0.0 → 2.0, 1.0.1 → 2.2, 1.1.0 → 4.0): even, non-zero, in release order.
# Each correction must find JUCE's text exactly once, so a different JUCE fails the build rather
# than shipping the old metadata.

function(replace_once file from to)
    file(READ "${file}" text)
    string(FIND "${text}" "${from}" first)
    string(FIND "${text}" "${from}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${file}: expected exactly one \"${from}\"")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" parts "${VERSION}")
if(NOT parts)
    message(FATAL_ERROR "VERSION must be major.minor.patch, not '${VERSION}'")
endif()
math(EXPR lv2_minor "2 * (${CMAKE_MATCH_2} + 1)")
math(EXPR lv2_micro "2 * ${CMAKE_MATCH_3}")

# The files are rewritten on every link, so JUCE's text is always there to find.
replace_once("${BUNDLE}/dsp.ttl" "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n\tdoap:name")
replace_once("${BUNDLE}/manifest.ttl" "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n")
replace_once("${BUNDLE}/dsp.ttl" "\tlv2:minorVersion ${CMAKE_MATCH_2} ;\n\tlv2:microVersion ${CMAKE_MATCH_3} ;\n"
             "\tlv2:minorVersion ${lv2_minor} ;\n\tlv2:microVersion ${lv2_micro} ;\n")
