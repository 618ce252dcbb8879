#include "frame_field/vessari_frame_field.h"

#include "platform/model/quenmar_model_library.h"

namespace orvel
{
    VessariFrameField::VessariFrameField() = default;
    VessariFrameField::~VessariFrameField() = default;

    void VessariFrameField::initialize()
    {
        // The singleton registry keeps the object for the rest of the process.
        get_or_create<VessariFrameField>().call_initialize("VessariFrameField");
    }

    void VessariFrameField::do_initialize()
    {
        QuenmarModel::initialize();
    }
} // namespace orvel
