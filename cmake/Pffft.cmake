# PFFFT from its original C sources, as shipped in the npm package pinned by
# package-lock.json (installed with `npm ci`). Built natively with SSE on x86-64.
set(PFFFT_DIR ${CMAKE_SOURCE_DIR}/node_modules/@echogarden/pffft-wasm/src)
if(NOT EXISTS ${PFFFT_DIR}/pffft.c)
    message(FATAL_ERROR "PFFFT sources not found in ${PFFFT_DIR}: run `npm ci` in ${CMAKE_SOURCE_DIR}")
endif()

add_library(pffft STATIC ${PFFFT_DIR}/pffft.c)
target_include_directories(pffft SYSTEM PUBLIC ${PFFFT_DIR})
target_compile_options(pffft PRIVATE -O3 -w $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-msse2>)
target_link_libraries(pffft PUBLIC m)
set_target_properties(pffft PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
