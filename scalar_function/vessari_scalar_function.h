#pragma once

#include "platform/basic/library.h"
#include "scalar_function/vessari_scalar_function_export.h"

namespace orvel
{
    /// The scalar-function library. Call initialize() once before creating
    /// any computer: it initialises the platform mesh library and registers
    /// the six computers of each dimension in the computer registries.
    class VESSARI_SCALAR_FUNCTION_API VessariScalarFunction : public Library
    {
    public:
        VessariScalarFunction();
        ~VessariScalarFunction() override;

        /// Finds or creates the process-wide library object and runs its
        /// initialisation (once per process; later calls do nothing).
        static void initialize();

    private:
        void do_initialize() override;
    };
}  // namespace orvel
