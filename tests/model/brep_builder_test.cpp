/*
 * Tests BRepBuilder together with the BRep it edits. It covers adding components with default or
 * given meshes, the two-way map between component mesh vertices and unique vertices, and the
 * refusal of bad mappings without side effects. It also covers boundary and internal relationships
 * kept in insertion order, with repeats refused. SmallModel gives the vertex tests a shared model:
 * a one-tetrahedron Block and a one-edge Line whose first two vertices share unique vertices 0 and
 * 1. The last test only calls QuenmarModel::initialize twice and expects no failure.
 */
#include "platform/model/brep_builder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/solid_mesh_builder.h"
#include "platform/model/quenmar_model_library.h"

namespace orvel
{
    namespace
    {
        /// A Block of one tetrahedron and a Line of one edge, their first two
        /// vertices on unique vertices 0 and 1.
        struct SmallModel
        {
            SmallModel() : builder(brep)
            {
                block = builder.add_block();
                // The mesh builder writes into the Block's default mesh, held by the model.
                auto solid = SolidMeshBuilder<3>::create(builder.block_mesh(block));
                solid->create_point(Point3D{{0, 0, 0}});
                solid->create_point(Point3D{{1, 0, 0}});
                solid->create_point(Point3D{{0, 1, 0}});
                solid->create_point(Point3D{{0, 0, 1}});
                solid->create_tetrahedron({0, 1, 2, 3});
                line = builder.add_line();
                auto curve = EdgedCurveBuilder<3>::create(builder.line_mesh(line));
                curve->create_point(Point3D{{0, 0, 0}});
                curve->create_point(Point3D{{1, 0, 0}});
                curve->create_edge(0, 1);
                // Only two unique vertices exist, so Block vertices 2 and 3 stay unmapped.
                builder.create_unique_vertices(2);
                for (const index_t v : {0, 1})
                {
                    // Block vertex v is mapped before Line vertex v. The unique-vertex listing in
                    // the next test expects the Block's entry first.
                    builder.set_unique_vertex({block_id(), v}, v);
                    builder.set_unique_vertex({line_id(), v}, v);
                }
            }
            // Looks the component up in the model by its uuid on every call.
            ComponentID block_id() const
            {
                return brep.block(block).component_id();
            }
            ComponentID line_id() const
            {
                return brep.line(line).component_id();
            }

            // The model is declared before the builder so that it is built first; the builder's
            // constructor receives it in the initializer list.
            BRep brep;
            BRepBuilder builder;
            uuid block;
            uuid line;
        };
    } // namespace

    TEST(BRepBuilder, ComponentsKeepOrderAndDefaultMeshes)
    {
        BRep brep;
        BRepBuilder builder{brep};
        const auto first = builder.add_block();
        // A given mesh replaces the default tetrahedral one.
        const auto second = builder.add_block(HybridSolid<3>::create());
        const auto surface = builder.add_surface();
        const auto line = builder.add_line();
        const auto corner = builder.add_corner();
        ASSERT_EQ(brep.nb_blocks(), 2u);
        EXPECT_EQ(brep.blocks()[0].id(), first);
        EXPECT_EQ(brep.blocks()[1].id(), second);
        EXPECT_EQ(brep.block(first).mesh().type_name(), "TetrahedralSolid3D");
        EXPECT_EQ(brep.block(second).get_mesh().type_name(), "HybridSolid3D");
        EXPECT_EQ(brep.surface(surface).get_mesh().type_name(), "TriangulatedSurface3D");
        EXPECT_EQ(brep.line(line).mesh().type_name(), "EdgedCurve3D");
        EXPECT_EQ(brep.corner(corner).mesh().type_name(), "PointSet3D");
        EXPECT_EQ(brep.block(first).component_id(), (ComponentID{"Block", first}));
        EXPECT_EQ(brep.surface(surface).component_id().type().get(), "Surface");
        EXPECT_EQ(brep.nb_surfaces(), 1u);
        EXPECT_EQ(brep.nb_lines(), 1u);
        EXPECT_EQ(brep.nb_corners(), 1u);
        // A Surface's uuid is not a Block, so the lookup throws rather than returning another
        // component.
        EXPECT_THROW(brep.block(surface), QuenmarException);
        EXPECT_THROW(builder.set_block_mesh(first, nullptr), QuenmarException);

        // A moved model keeps its components in place.
        const auto* address = &brep.block(first);
        // The Block's address is taken before the move and compared after it. This shows that
        // moving the model does not relocate its components.
        BRep moved{std::move(brep)};
        EXPECT_EQ(&moved.block(first), address);
    }

    TEST(BRepBuilder, UniqueVerticesMapBothWays)
    {
        SmallModel model;
        const auto& brep = model.brep;
        EXPECT_EQ(brep.nb_unique_vertices(), 2u);
        EXPECT_EQ(brep.unique_vertex({model.block_id(), 1}), 1u);
        // A mesh vertex with no mapping gives NO_ID rather than throwing, unlike an unknown unique
        // vertex or component below.
        EXPECT_EQ(brep.unique_vertex({model.block_id(), 3}), NO_ID);
        const auto listed = brep.component_mesh_vertices(1);
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0], (ComponentMeshVertex{model.block_id(), 1}));
        EXPECT_EQ(listed[1], (ComponentMeshVertex{model.line_id(), 1}));
        EXPECT_TRUE(brep.has_component_mesh_vertices(0, "Line"));
        EXPECT_FALSE(brep.has_component_mesh_vertices(0, "Corner"));
        // With a component uuid, the listing narrows to that component's mesh vertices on unique
        // vertex 0.
        EXPECT_EQ(brep.component_mesh_vertices(0, model.block), std::vector<index_t>{0});
        EXPECT_THROW(brep.component_mesh_vertices(2), QuenmarException);
        EXPECT_THROW(brep.unique_vertex({{"Block", uuid{}}, 0}), QuenmarException);

        // Remapping a vertex moves it from one unique vertex to the other.
        model.builder.set_unique_vertex({model.line_id(), 1}, 0);
        // Unique vertex 0 now holds Block vertex 0 and both Line vertices; unique vertex 1 keeps
        // only Block vertex 1.
        EXPECT_EQ(brep.component_mesh_vertices(0).size(), 3u);
        EXPECT_EQ(brep.component_mesh_vertices(1).size(), 1u);
        EXPECT_FALSE(brep.has_component_mesh_vertices(1, "Line"));

        // A new mesh unmaps the component's vertices.
        model.builder.set_line_mesh(model.line, EdgedCurve<3>::create());
        // After the new mesh, the Line no longer appears in the listing and its vertices map to
        // NO_ID.
        EXPECT_FALSE(brep.has_component_mesh_vertices(0, "Line"));
        EXPECT_EQ(brep.unique_vertex({model.line_id(), 0}), NO_ID);
    }

    TEST(BRepBuilder, RefusesBadUniqueVertices)
    {
        SmallModel model;
        const auto block = model.block_id();
        // Only unique vertices 0 and 1 exist, and the Block mesh has vertices 0 to 3. That is why
        // unique 2 and mesh vertex 4 are out of range.
        const struct
        {
            const char* name;
            ComponentMeshVertex vertex;
            index_t unique;
        } cases[] = {
            {"unique vertex that does not exist", {block, 2}, 2},
            {"mesh vertex out of range", {block, 4}, 0},
            {"unknown component", {{"Block", uuid{}}, 0}, 0},
            {"type that does not match", {{"Surface", model.block}, 0}, 0},
            {"unknown type", {{"Volume", model.block}, 0}, 0},
        };
        for (const auto& bad : cases)
        {
            SCOPED_TRACE(bad.name);
            EXPECT_THROW(model.builder.set_unique_vertex(bad.vertex, bad.unique), QuenmarException);
            // Each refused call must leave the model as it was: still two unique vertices, Block
            // vertex 2 still unmapped, and unique vertex 0 still listing two entries.
            EXPECT_EQ(model.brep.nb_unique_vertices(), 2u);
            EXPECT_EQ(model.brep.unique_vertex({block, 2}), NO_ID);
            EXPECT_EQ(model.brep.component_mesh_vertices(0).size(), 2u);
        }
        try
        {
            model.builder.set_unique_vertex({block, 4}, 0);
        }
        catch (const QuenmarException& error)
        {
            // rfind with position 0 returns 0 only when the message starts with this prefix.
            EXPECT_EQ(std::string{error.what()}.rfind("[BRepBuilder::set_unique_vertex]", 0), 0u);
        }
    }

    TEST(BRepBuilder, RelationshipsInInsertionOrder)
    {
        BRep brep;
        BRepBuilder builder{brep};
        const auto& block0 = brep.block(builder.add_block());
        const auto& block1 = brep.block(builder.add_block());
        const auto& surface = brep.surface(builder.add_surface());
        const auto& inner = brep.surface(builder.add_surface());
        const auto& line = brep.line(builder.add_line());
        const auto& corner = brep.corner(builder.add_corner());
        // Block1 is added first, so the incidences come back as block1 then block0, not in block
        // order.
        builder.add_boundary_relationship(surface, block1);
        builder.add_boundary_relationship(surface, block0);
        builder.add_internal_relationship(inner, block0);
        builder.add_boundary_relationship(line, surface);
        builder.add_internal_relationship(line, inner);
        builder.add_boundary_relationship(corner, line);

        const auto blocks = brep.incidences(surface);
        ASSERT_EQ(blocks.size(), 2u);
        EXPECT_EQ(&blocks[0], &block1);
        EXPECT_EQ(&blocks[1], &block0);
        // Internal relationships appear in embedding lists, never among incidences.
        EXPECT_TRUE(brep.incidences(inner).empty());
        ASSERT_EQ(brep.embedding_blocks(inner).size(), 1u);
        EXPECT_EQ(&brep.embedding_blocks(inner)[0], &block0);
        EXPECT_TRUE(brep.embedding_blocks(surface).empty());
        EXPECT_EQ(&*brep.incidences(line).begin(), &surface);
        EXPECT_EQ(&*brep.embedding_surfaces(line).begin(), &inner);
        EXPECT_EQ(&*brep.incidences(corner).begin(), &line);

        EXPECT_THROW(builder.add_boundary_relationship(surface, block0), QuenmarException);
        BRep other;
        BRepBuilder other_builder{other};
        const auto& foreign = other.block(other_builder.add_block());
        // A Block of another model is refused even though it has no relation to the surface.
        EXPECT_THROW(builder.add_boundary_relationship(surface, foreign), QuenmarException);
        // Both refused calls leave the surface's incidences unchanged.
        EXPECT_EQ(brep.incidences(surface).size(), 2u);
    }

    // A Line bounding many Surfaces (the shared edge of a fan): every
    // repeated relation is refused, whatever the length of the list, and the
    // list keeps its order.
    TEST(BRepBuilder, RepeatedRelationRefusedInLongLists)
    {
        BRep brep;
        BRepBuilder builder{brep};
        const auto& line = brep.line(builder.add_line());
        std::vector<const Surface3D*> surfaces;
        // At each step, the first, middle and newest Surfaces are re-added and must all be
        // refused. For example, at s = 9 these are surfaces 0, 4 and 9; at s = 0 all three are the
        // same Surface.
        for (index_t s = 0; s < 40; s++)
        {
            surfaces.push_back(&brep.surface(builder.add_surface()));
            builder.add_boundary_relationship(line, *surfaces.back());
            for (const auto* earlier : {surfaces.front(), surfaces[s / 2], surfaces.back()})
            {
                EXPECT_THROW(builder.add_boundary_relationship(line, *earlier), QuenmarException);
            }
        }
        const auto incidences = brep.incidences(line);
        ASSERT_EQ(incidences.size(), surfaces.size());
        for (index_t s = 0; s < surfaces.size(); s++)
        {
            // Incidences must follow the order the Surfaces were added.
            EXPECT_EQ(&incidences[s], surfaces[s]);
        }
    }

    TEST(QuenmarModel, InitializesOnce)
    {
        QuenmarModel::initialize();
        QuenmarModel::initialize();
    }
} // namespace orvel
