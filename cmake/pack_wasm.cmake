# Writes OUTPUT, a script defining demo_wasm: the WebAssembly file WASM gzipped and in base64.
execute_process(COMMAND sh -c "gzip -9 -n -c \"$1\" | base64 -w 0" sh "${WASM}"
                OUTPUT_VARIABLE packed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR packed STREQUAL "")
  message(FATAL_ERROR "cannot pack ${WASM} with gzip and base64")
endif()
file(WRITE "${OUTPUT}.tmp" "var demo_wasm='${packed}'\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
