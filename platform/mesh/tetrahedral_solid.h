#pragma once

#include <memory>
#include <string>

#include "platform/geometry/tetrahedron.h"
#include "platform/mesh/solid_mesh.h"

namespace orvel
{
    /// A solid of tetrahedra only, stored with a fixed stride of four vertex
    /// and four adjacency indices per tetrahedron.
    template <index_t dimension>
    class QUENMAR_MESH_API TetrahedralSolid : public SolidMesh<dimension>
    {
    public:
        ~TetrahedralSolid() override;

        /// An empty solid, owned by the caller.
        static std::unique_ptr<TetrahedralSolid<dimension>> create();

        /// "TetrahedralSolid3D".
        std::string type_name() const override;

        /// The points of the tetrahedron's local vertices 0 to 3.
        Tetrahedron tetrahedron(index_t polyhedron) const;

    private:
        TetrahedralSolid();
    };

    using TetrahedralSolid3D = TetrahedralSolid<3>;
}  // namespace orvel
