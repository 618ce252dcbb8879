#pragma once

#include "platform/basic/library.h"
#include "platform/surface/vessari_surface_export.h"

namespace orvel
{
    /// The surface-parameterization library. Call initialize() once before
    /// using it: it initialises the platform mesh library.
    class VESSARI_SURFACE_API VessariSurface : public Library
    {
    public:
        VessariSurface();
        ~VessariSurface() override;

        /// Finds or creates the process-wide library object and runs its
        /// initialisation (once per process; later calls do nothing).
        static void initialize();

    private:
        void do_initialize() override;
    };
} // namespace orvel
