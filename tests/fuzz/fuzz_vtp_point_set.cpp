/*
 * Fuzzer entry point that runs the point-set round trip check on vtp bytes.
 */
#include "tests/fuzz/point_set_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvel::fuzz::fuzz_point_set_reader("vtp", data, size);
    return 0;
}
