/*
 * Builds the frame field's merged solid from a BRep in three fixed steps, then attaches the
 * per-vertex frames to it. Every Block is first checked, so a failure leaves the BRep untouched.
 * Next, tetrahedron edges joining two Corner vertices are split in the BRep itself. Last, all
 * Block tetrahedra are copied onto the unique vertices. The frames live in a vertex attribute of
 * that solid, and the public methods forward to the private implementation unchanged.
 */
#include "frame_field/frame_field.h"

#include <array>
#include <vector>

#include <absl/strings/str_cat.h>

#include "attribute/variable_attribute.h"
#include "frame_field/detail/unique_vertex_check.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/model/brep.h"
#include "platform/modifier/brep_geometric_modifier.h"

namespace orvel
{
    class FrameField::Impl
    {
    public:
        // The order matters. Splitting must follow the checks so the BRep stays unchanged on bad
        // input, and it must precede the merge so the new split vertices and tetrahedra are part
        // of the merged solid.
        explicit Impl(BRep& brep) : brep_(brep)
        {
            check_blocks();
            split_corner_edges();
            build_merged_solid();
            // The solid is freshly built here, so this creates the attribute, and every vertex
            // starts with the identity frame.
            frames_ = solid_->vertex_attribute_manager()
                          .find_or_create_attribute<VariableAttribute, Frame<3>>(
                              "frame field", Frame<3>{}, AttributeProperties{true, false});
        }

        const BRep& brep() const
        {
            return brep_;
        }

        const TetrahedralSolid<3>& solid() const
        {
            return *solid_;
        }

        const Frame<3>& frame(index_t vertex) const
        {
            return frames_->value(vertex);
        }

        void set_frame(index_t vertex, Frame<3> frame)
        {
            frames_->set_value(vertex, std::move(frame));
        }

    private:
        // Every Block is checked before anything is changed.
        void check_blocks() const
        {
            // Builds the type name "TetrahedralSolid3D" so it can be compared against each Block
            // mesh's type_name().
            const auto tetrahedral_type = absl::StrCat("TetrahedralSolid", 3, "D");
            for (const auto& block : brep_.blocks())
            {
                const auto& mesh = block.mesh();
                if (mesh.type_name() != tetrahedral_type)
                {
                    throw QuenmarException{
                        "[FrameField] Only Blocks with TetrahedralSolid3D are supported"};
                }
                // A Block with vertices but no tetrahedron is rejected too, before its unique
                // vertices are looked at.
                if (mesh.nb_polyhedra() == 0)
                {
                    throw QuenmarException{"[FrameField] Only meshed Blocks are supported"};
                }
                // The merged solid is built on the unique vertices.
                detail::check_unique_vertices(brep_, block, mesh.nb_vertices(), "[FrameField]");
            }
        }

        // A tetrahedron with two Corner vertices cannot be given a frame that
        // fits both Corners' Surfaces: split the edge between its first two
        // Corner vertices, pass after pass, until no tetrahedron has two.
        void split_corner_edges()
        {
            BRepGeometricModifier modifier{brep_};
            for (const auto& block : brep_.blocks())
            {
                const auto block_id = block.component_id();
                // Whether each Block vertex lies on a Corner, looked up once:
                // splits add vertices (new unique vertices, on no Corner) and
                // leave the unique vertices of the others as they are.
                std::vector<signed char> on_corner;
                // Caches whether each vertex is on a Corner: -1 means not yet looked up, 0 means
                // no, 1 means yes. An index past the end grows the table to the mesh's current
                // vertex count and keeps earlier entries. For example, after a split adds vertex
                // 100 to a 100-vertex Block, looking up vertex 100 resizes the table and marks the
                // new entries -1.
                const auto is_on_corner = [&](index_t vertex)
                {
                    if (vertex >= on_corner.size())
                    {
                        on_corner.resize(block.mesh().nb_vertices(), -1);
                    }
                    if (on_corner[vertex] < 0)
                    {
                        on_corner[vertex] = brep_.has_component_mesh_vertices(
                            brep_.unique_vertex({block_id, vertex}), "Corner");
                    }
                    return on_corner[vertex] == 1;
                };
                // Each pass scans only the tetrahedra that existed when it began, in [start, end).
                // Tetrahedra added by its splits are scanned in the next pass, so the loop ends
                // after a pass that adds none. For example, with 50 tetrahedra, if pass one
                // appends 4, pass two checks indices 50 to 53.
                for (index_t start = 0; start != block.mesh().nb_polyhedra();)
                {
                    const auto end = block.mesh().nb_polyhedra();
                    for (index_t t = start; t < end; t++)
                    {
                        // Tetrahedra the modifier no longer reports as active are skipped, so they
                        // are not split a second time.
                        if (!modifier.is_tetrahedron_active(block, t))
                        {
                            continue;
                        }
                        const auto& mesh = block.mesh();
                        std::array<index_t, 2> corners;
                        index_t nb_corners{0};
                        // Stops at the second Corner vertex found, so only the first two in local
                        // vertex order are used, even if there are more.
                        for (index_t k = 0; k < 4 && nb_corners < 2; k++)
                        {
                            const auto vertex = mesh.polyhedron_vertex({t, k});
                            if (is_on_corner(vertex))
                            {
                                corners[nb_corners++] = vertex;
                            }
                        }
                        if (nb_corners < 2)
                        {
                            continue;
                        }
                        // A tetrahedron repeating a vertex has no such edge:
                        // value() then throws bad_optional_access.
                        const auto edge =
                            mesh.polyhedron_facet_edge_from_vertices(corners, t).value();
                        // Splits at the midpoint of the two Corner vertices, which separates them
                        // into different tetrahedra.
                        modifier.split_edge(block, edge, mesh.edge_barycenter(corners));
                    }
                    start = end;
                }
            }
            modifier.clean();
        }

        // Merged-solid vertex i is unique vertex i; tetrahedra keep their Block
        // order and local vertex order.
        void build_merged_solid()
        {
            solid_ = TetrahedralSolid<3>::create();
            auto builder = TetrahedralSolidBuilder<3>::create(*solid_);
            // Creates one vertex per unique vertex so that index i is unique vertex i. A unique
            // vertex shared by several Blocks has its point set once per Block, and the last
            // Block's write stays.
            builder->create_vertices(brep_.nb_unique_vertices());
            // Unique vertex of every vertex of every Block mesh, looked up once.
            std::vector<std::vector<index_t>> unique_vertices;
            for (const auto& block : brep_.blocks())
            {
                const auto block_id = block.component_id();
                const auto& mesh = block.mesh();
                // One table per Block, in Block order. The second loop reads these tables with
                // block_index, so both loops must walk brep_.blocks() in the same order.
                auto& unique = unique_vertices.emplace_back(mesh.nb_vertices());
                for (index_t v = 0; v < mesh.nb_vertices(); v++)
                {
                    unique[v] = brep_.unique_vertex({block_id, v});
                    builder->set_point(unique[v], mesh.point(v));
                }
            }
            index_t block_index{0};
            for (const auto& block : brep_.blocks())
            {
                const auto& mesh = block.mesh();
                const auto& unique = unique_vertices[block_index++];
                // Tetrahedra already created from earlier Blocks shift this Block's indices. For
                // example, if the first Block has 10 tetrahedra, tetrahedron 3 of the second Block
                // becomes 13, and its neighbour 5 becomes 15.
                const auto offset = solid_->nb_polyhedra();
                for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                {
                    std::array<index_t, 4> vertices;
                    for (index_t k = 0; k < 4; k++)
                    {
                        vertices[k] = unique[mesh.polyhedron_vertex({t, k})];
                    }
                    builder->create_tetrahedron(vertices);
                }
                for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                {
                    for (index_t f = 0; f < 4; f++)
                    {
                        // Only adjacencies inside the Block are copied here. Facets with no
                        // neighbour in their own Block are left for the global computation below.
                        if (const auto adjacent = mesh.polyhedron_adjacent({t, f}))
                        {
                            builder->set_polyhedron_adjacent(
                                {offset + t, f}, offset + adjacent.value());
                        }
                    }
                }
            }
            // Links the tetrahedra of different Blocks across shared facets.
            builder->compute_polyhedron_adjacencies();
        }

        BRep& brep_;
        std::unique_ptr<TetrahedralSolid<3>> solid_;
        std::shared_ptr<VariableAttribute<Frame<3>>> frames_;
    };

    FrameField::FrameField(BRep& brep) : impl_{std::make_unique<Impl>(brep)} {}

    // The moved-from object's impl_ is left empty, so calling any of its accessors would
    // dereference null.
    FrameField::FrameField(FrameField&& other) noexcept = default;

    FrameField::~FrameField() = default;

    const BRep& FrameField::brep() const
    {
        return impl_->brep();
    }

    const TetrahedralSolid<3>& FrameField::solid() const
    {
        return impl_->solid();
    }

    const Frame<3>& FrameField::frame(index_t vertex) const
    {
        return impl_->frame(vertex);
    }

    void FrameField::set_frame(index_t vertex, Frame<3> frame)
    {
        impl_->set_frame(vertex, std::move(frame));
    }
} // namespace orvel
