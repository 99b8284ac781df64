# Script mode: writes OUTPUT, a C++ source holding every .preset file under FOLDER (their paths
# relative to it, and their bytes), so a plug-in installed without its preset files still has them.
#   cmake -DFOLDER=<presets/Factory> -DOUTPUT=<FactoryPresetData.cpp> -P EmbedPresets.cmake
file(GLOB_RECURSE presets RELATIVE "${FOLDER}" "${FOLDER}/*.preset")
list(SORT presets)

set(arrays "")
set(entries "")
set(index 0)
foreach(preset IN LISTS presets)
    file(READ "${FOLDER}/${preset}" bytes HEX)
    string(LENGTH "${bytes}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
    string(APPEND arrays "const char preset${index}[] = { ${bytes} };\n")
    # Names are written as UTF-8 escapes so any character survives the compiler.
    string(HEX "${preset}" name)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" name "${name}")
    string(APPEND entries "    { \"${name}\", preset${index}, ${size} },\n")
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new" "// Generated from the factory preset folder at build time; edit the .preset files instead.
#include \"state/FactoryPresetData.h\"

namespace Utilities::FactoryPresetData
{
namespace
{
${arrays}} // namespace

const std::vector<EmbeddedPreset>& all()
{
    static const std::vector<EmbeddedPreset> presets {
${entries}    };
    return presets;
}
} // namespace Utilities::FactoryPresetData
")
# Only a changed file touches the output, so nothing recompiles for nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
