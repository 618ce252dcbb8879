/*
 * Implements the TetrahedralSolid members. The constructor passes true to the SolidMesh
 * constructor. create() hands an empty solid to the caller. type_name() appends the dimension to
 * the kind. tetrahedron() gathers the four vertex positions of one polyhedron. Only the 3D class
 * is instantiated and exported.
 */
#include "platform/mesh/tetrahedral_solid.h"

#include <absl/strings/str_cat.h>

namespace orvel
{
    template <index_t dimension>
    TetrahedralSolid<dimension>::TetrahedralSolid() : SolidMesh<dimension>{true}
    {
    }

    template <index_t dimension>
    TetrahedralSolid<dimension>::~TetrahedralSolid() = default;

    template <index_t dimension>
    std::unique_ptr<TetrahedralSolid<dimension>> TetrahedralSolid<dimension>::create()
    {
        // new is used rather than std::make_unique because the constructor is private, and only a
        // member such as this one can reach it.
        return std::unique_ptr<TetrahedralSolid<dimension>>{
            new TetrahedralSolid<dimension>};
    }

    template <index_t dimension>
    std::string TetrahedralSolid<dimension>::type_name() const
    {
        return absl::StrCat("TetrahedralSolid", dimension, "D");
    }

    template <index_t dimension>
    Tetrahedron TetrahedralSolid<dimension>::tetrahedron(index_t polyhedron) const
    {
        // Each local vertex 0 to 3 is mapped to a mesh vertex by polyhedron_vertex and then to its
        // position by point, so the local order is kept in the Tetrahedron.
        return Tetrahedron{this->point(this->polyhedron_vertex({polyhedron, 0})),
                           this->point(this->polyhedron_vertex({polyhedron, 1})),
                           this->point(this->polyhedron_vertex({polyhedron, 2})),
                           this->point(this->polyhedron_vertex({polyhedron, 3}))};
    }

    template class QUENMAR_MESH_API TetrahedralSolid<3>;
}  // namespace orvel
