#pragma once

#include "frame_field/vessari_frame_field_export.h"
#include "platform/basic/library.h"

namespace orvel
{
    /// The frame-field library. Call VessariFrameField::initialize() once,
    /// before building any FrameField; it initialises the model library the
    /// frame field works on. No class of the library calls it itself.
    class VESSARI_FRAME_FIELD_API VessariFrameField : public Library
    {
    public:
        VessariFrameField();
        ~VessariFrameField() override;

        /// Finds or creates the process-wide library object and runs its
        /// initialisation; later calls find the same object.
        static void initialize();

    private:
        void do_initialize() override;
    };
} // namespace orvel
