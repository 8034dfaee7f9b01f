# tarnok_file_key_literal(<key> <out-var>)
# Checks the fixed key of the cipher's file functions and sets <out-var> to it as a C string
# literal, quotes included. A key that the build could not carry stops the configure step.
function(tarnok_file_key_literal key outVar)
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 15 OR NOT key MATCHES "^[ -~]+$")
    message(FATAL_ERROR "TARNOK_FILE_KEY must be exactly 15 printable ASCII characters")
  endif()
  # The key reaches the compiler as a definition on its command line: CMake splits a value
  # at ';' and drops a definition that holds '#', and either breaks the build.
  if(key MATCHES "[;#]")
    message(FATAL_ERROR "TARNOK_FILE_KEY must not contain ';' or '#': "
                        "the key is passed on the compiler's command line, which cannot carry them")
  endif()
  string(REPLACE "\\" "\\\\" literal "${key}")
  string(REPLACE "\"" "\\\"" literal "${literal}")
  set(${outVar} "\"${literal}\"" PARENT_SCOPE)
endfunction()
