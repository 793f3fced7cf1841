# Compile and link flags of the page's build (emcmake cmake -S . -B build-web).
#
# Exceptions: a run ends by throwing RunEnd. JavaScript exceptions, not
# WebAssembly ones: wasm-opt aborts on -fwasm-exceptions together with the
# ASYNCIFY transform that lets a key wait give the browser back its thread.
# (SIMD is BMP16_SIMD's: AUTO compiles the SSE2 forms as WebAssembly SIMD.)
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
