# cmake -DNM=<nm> -DLIBRARY=<shared library> -P CheckExports.cmake
# Fails when the library exports an internal (orvel::detail) symbol, other
# than those that another of the libraries calls.
set(called_across_libraries
  "orvel::detail::shape_function_value<"  # platform/mesh/grid.h, for the scalar function
  "orvel::detail::parallel_threads("  # platform/basic/detail/parallel_blocks.h, for every
  "orvel::detail::run_blocks("        # parallel loop of the other libraries
)
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" symbols "${symbols}")
set(internal)
foreach(symbol IN LISTS symbols)
  if(NOT symbol MATCHES "orvel::detail")
    continue()
  endif()
  set(allowed FALSE)
  foreach(name IN LISTS called_across_libraries)
    string(FIND "${symbol}" "${name}" at)
    if(NOT at EQUAL -1)
      set(allowed TRUE)
    endif()
  endforeach()
  if(NOT allowed)
    list(APPEND internal "${symbol}")
  endif()
endforeach()
if(internal)
  list(LENGTH internal count)
  list(JOIN internal "\n  " text)
  message(FATAL_ERROR "${LIBRARY} exports ${count} internal symbols:\n  ${text}")
endif()
