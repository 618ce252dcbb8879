/*
 * Library object of the surface component: initialize() gets or creates its process-wide instance,
 * whose initialisation initialises the Quenmar mesh library.
 */
#include "platform/surface/vessari_surface.h"

#include "platform/mesh/quenmar_mesh_library.h"

namespace orvel
{
    VessariSurface::VessariSurface() = default;
    VessariSurface::~VessariSurface() = default;

    void VessariSurface::initialize()
    {
        get_or_create<VessariSurface>().call_initialize("VessariSurface");
    }

    void VessariSurface::do_initialize()
    {
        QuenmarMesh::initialize();
    }
} // namespace orvel
