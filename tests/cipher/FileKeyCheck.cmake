# The configure step's check of TARNOK_FILE_KEY on good and bad keys.
# cmake -DFILE_KEY_MODULE=<cipher/FileKey.cmake> -DWORK_DIR=<dir> -P FileKeyCheck.cmake
# A refused key ends its cmake run, so each key is checked in a cmake of its own; the key
# travels in a file, which carries ';' and '#' as they are.
include("${FILE_KEY_MODULE}")

if(DEFINED KEY_FILE)
  file(READ "${KEY_FILE}" key)
  tarnok_file_key_literal("${key}" literal)
  message("literal: ${literal}")
  return()
endif()

set(failures 0)

# expect_key(<key> <expected literal or refusal message>)
function(expect_key key expected)
  set(keyFile "${WORK_DIR}/file-key.txt")
  file(WRITE "${keyFile}" "${key}")
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DFILE_KEY_MODULE=${FILE_KEY_MODULE}" "-DKEY_FILE=${keyFile}"
                          -P "${CMAKE_CURRENT_LIST_FILE}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "${expected}" at)
  # An accepted key prints its literal; a refused one ends with its message and an error.
  set(ok TRUE)
  if(at EQUAL -1)
    set(ok FALSE)
  elseif(expected MATCHES "^literal: " AND NOT result EQUAL 0)
    set(ok FALSE)
  elseif(NOT expected MATCHES "^literal: " AND result EQUAL 0)
    set(ok FALSE)
  endif()
  if(NOT ok)
    message("key [${key}]: expected [${expected}], exit ${result}, got:\n${output}")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

set(length "must be exactly 15 printable ASCII characters")
set(separators "must not contain ';' or '#'")
expect_key("tarnokRerovKey1" "literal: \"tarnokRerovKey1\"")
expect_key("a\"b\\c$d`e f%!{}" "literal: \"a\\\"b\\\\c$d`e f%!{}\"")
expect_key("tarnok;RerovKey" "${separators}")
expect_key(";;;;;;;;;;;;;;;" "${separators}")
expect_key("tarnok#RerovKey" "${separators}")
expect_key("tarnokRerovKey" "${length}")
expect_key("tarnokRerovKey12" "${length}")
expect_key("" "${length}")
expect_key("tarnok\tRerovKey" "${length}")
expect_key("tarnökRerovKey" "${length}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} file key check(s) went wrong")
endif()
