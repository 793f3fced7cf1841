# Compile and link flags of the page's build (emcmake cmake -S . -B build-web).
#
# Exceptions: a run ends by throwing RunEnd. JavaScript exceptions, not
# WebAssembly ones: wasm-opt aborts on -fwasm-exceptions together with the
# ASYNCIFY transform that lets a key wait give the browser back its thread.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# SIMD: -msimd128 -msse2 lets the SSE2 form of the nearest-colour search
# compile to WebAssembly SIMD (the AVX2 forms are x86-64 only and compile
# out). BMP16_SIMD=OFF builds the plain code only.
if(NOT DEFINED BMP16_SIMD OR NOT BMP16_SIMD STREQUAL "OFF")
  add_compile_options(-msimd128 -msse2)
endif()
