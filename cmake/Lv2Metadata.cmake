# Script mode, run after JUCE has written the LV2 bundle's Turtle files: corrects the two things
# JUCE 7's wrapper gets wrong for this plug-in.
#   cmake -DBUNDLE=<Driftcoil.lv2> -DVERSION=<major.minor.patch> -P Lv2Metadata.cmake
# - Class: JUCE writes plain lv2:Plugin; hosts file the plug-in under its class, a reverb.
# - Version: JUCE copies minor.patch into lv2:minorVersion/microVersion, and LV2 calls minor
#   version 0 or any odd number a development version that hosts should flag. The LV2 major version
#   lives in the URI, so ours maps as: lv2:minorVersion = 2 × (minor + 1), lv2:microVersion =
#   2 × patch (1.0.0 → 2.0, 1.0.1 → 2.2, 1.1.0 → 4.0): even, non-zero, in release order.
# - Choices: JUCE writes a choice parameter's scale points as normalised values (i / (n - 1)),
#   while its range and the values hosts send are in steps (0 ... n - 1): a host offering the
#   points as a menu would send 0.027 for the second response, which is the first. Each point of
#   "Response" is rewritten to its step.
# - Value types: JUCE declares every parameter's range atom:Float. Hosts read a patch property's
#   kind from its range alone (jalv and Ardour ignore lv2:portProperty on properties): atom:Bool
#   makes the switches toggles (a check box; in Ardour a lane that steps), atom:Int makes
#   "Response" whole steps. JUCE's wrapper reads Bool, Int and Float values alike.
# Each correction must find JUCE's text exactly once, so a different JUCE fails the build rather
# than shipping the old metadata.

cmake_policy(VERSION 3.25)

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

# Splits the text around one parameter's description: the description in `block`, the text
# before and after it in `before` and `after`.
function(split_parameter text name)
    string(FIND "${text}" "\nplug:${name}\n\ta lv2:Parameter ;\n" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${BUNDLE}/dsp.ttl: no ${name} parameter")
    endif()
    string(SUBSTRING "${text}" 0 ${start} head)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" " .\n" end)
    math(EXPR end "${end} + 3")
    string(SUBSTRING "${rest}" 0 ${end} block)
    string(SUBSTRING "${rest}" ${end} -1 tail)
    set(before "${head}" PARENT_SCOPE)
    set(block "${block}" PARENT_SCOPE)
    set(after "${tail}" PARENT_SCOPE)
endfunction()

# Stops the build unless `needle` is in `haystack`; `what` says what is missing.
function(require_in haystack needle what)
    string(FIND "${haystack}" "${needle}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${BUNDLE}/dsp.ttl: ${what}")
    endif()
endfunction()

# Gives the parameter's description the range `type` in place of JUCE's atom:Float.
function(set_range text_var name type)
    split_parameter("${${text_var}}" ${name})
    require_in("${block}" "\trdfs:range atom:Float ;\n" "${name} is not declared atom:Float")
    string(REPLACE "\trdfs:range atom:Float ;\n" "\trdfs:range ${type} ;\n" block "${block}")
    set(${text_var} "${before}${block}${after}" PARENT_SCOPE)
endfunction()

file(READ "${BUNDLE}/dsp.ttl" text)

# Every switch, and only the switches, JUCE marks toggled among the parameters (its freeWheeling
# and enabled ports are toggled control ports, which hosts read as such already).
set(switches Bypass Modulate HiFi)
string(REGEX MATCHALL "lv2:portProperty lv2:enumeration , lv2:toggled" toggled "${text}")
list(LENGTH toggled toggledCount)
list(LENGTH switches switchCount)
if(NOT toggledCount EQUAL switchCount)
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl: ${toggledCount} toggled parameters for the ${switchCount} switches")
endif()
foreach(switch IN LISTS switches)
    split_parameter("${text}" ${switch})
    require_in("${block}" "lv2:toggled" "${switch} is not toggled")
    set_range(text ${switch} atom:Bool)
endforeach()
set_range(text Response atom:Int)

# The Response's scale points, in order, become 0, 1, 2, ...
split_parameter("${text}" Response)
set(rewritten "")
set(step 0)
while(TRUE)
    string(FIND "${block}" "rdf:value " at)
    if(at EQUAL -1)
        break()
    endif()
    math(EXPR valueStart "${at} + 10")
    string(SUBSTRING "${block}" 0 ${valueStart} head)
    string(SUBSTRING "${block}" ${valueStart} -1 block)
    string(FIND "${block}" " ;" valueEnd)
    string(SUBSTRING "${block}" ${valueEnd} -1 block)
    string(APPEND rewritten "${head}${step}")
    math(EXPR step "${step} + 1")
endwhile()
string(APPEND rewritten "${block}")
string(REGEX MATCH "lv2:maximum ([0-9]+)" found "${rewritten}")
if(NOT found)
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl: Response has no whole maximum")
endif()
math(EXPR expected "${CMAKE_MATCH_1} + 1")
if(NOT step EQUAL expected)
    message(FATAL_ERROR "${BUNDLE}/dsp.ttl: Response has ${step} scale points for ${expected} steps")
endif()
file(WRITE "${BUNDLE}/dsp.ttl" "${before}${rewritten}${after}")
