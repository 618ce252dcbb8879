/*
 * Creates empty hybrid solids through a factory and names their type with the dimension. All of
 * their mesh behaviour comes from the SolidMesh base, and only the 3D form is instantiated.
 */
#include "platform/mesh/hybrid_solid.h"

#include <absl/strings/str_cat.h>

namespace orvel
{
    template <index_t dimension>
    HybridSolid<dimension>::HybridSolid() : SolidMesh<dimension>{false}
    {
    }

    template <index_t dimension>
    HybridSolid<dimension>::~HybridSolid() = default;

    template <index_t dimension>
    std::unique_ptr<HybridSolid<dimension>> HybridSolid<dimension>::create()
    {
        // Uses new rather than std::make_unique because the constructor is private.
        return std::unique_ptr<HybridSolid<dimension>>{new HybridSolid<dimension>};
    }

    template <index_t dimension>
    std::string HybridSolid<dimension>::type_name() const
    {
        // Gives "HybridSolid3D" for the single instantiation below.
        return absl::StrCat("HybridSolid", dimension, "D");
    }

    template class QUENMAR_MESH_API HybridSolid<3>;
}  // namespace orvel
