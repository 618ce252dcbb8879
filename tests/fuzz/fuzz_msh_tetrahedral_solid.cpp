/*
 * Fuzzer entry point that runs the shared tetrahedral reader check on msh bytes.
 */
#include "tests/fuzz/tetrahedral_solid_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvel::fuzz::fuzz_tetrahedral_reader("msh", data, size);
    return 0;
}
