/*
 * Tests how FrameField is built from a BRep, with helpers that compare frames with the identity
 * and sum signed tetrahedron volumes. A shared fixture first makes sure the library is
 * initialised, then each test builds a FrameField from a fixture model. Bad Blocks must be refused
 * before the model is touched. Accepted models must be split so that no tetrahedron links two
 * Corners, and their Blocks merged into one solid indexed by unique vertices, in Block order.
 * Frames live in a vertex attribute of that solid, start as the identity and move with the object.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "attribute/variable_attribute.h"
#include "frame_field/frame_field.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/mesh/hybrid_solid.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/model/brep_builder.h"
#include "platform/model/quenmar_model_library.h"
#include "tests/fixtures/brep_fixtures.h"
#include "tests/fixtures/model_checker.h"
#include "tests/frame_field/test_frame_field_models.h"

namespace orvel
{
    namespace
    {
        class FrameFieldTest : public ::testing::Test
        {
        protected:
            // Runs once before the suite's first test, so every FrameField below is built after
            // the library is initialised.
            static void SetUpTestSuite()
            {
                VessariFrameField::initialize();
            }
        };

        // The library object is registered once for the process and
        // initialises the model library (and through it the mesh library).
        TEST(VessariFrameFieldTest, initialize_registers_one_library_object)
        {
            VessariFrameField::initialize();
            // The singleton is looked up by type; the cast checks that the stored object really is
            // a VessariFrameField.
            auto* library = Singleton::instance(typeid(VessariFrameField));
            ASSERT_NE(dynamic_cast<VessariFrameField*>(library), nullptr);
            // A repeated call must keep the first registered object, so the pointer below compares
            // equal.
            VessariFrameField::initialize();
            EXPECT_EQ(Singleton::instance(typeid(VessariFrameField)), library);
            EXPECT_NE(Singleton::instance(typeid(QuenmarModel)), nullptr);
        }

        bool is_identity(const Frame<3>& frame)
        {
            // Uses exact equality, so any scaled frame fails; for example, Frame<3>{} * 2. has
            // direction(0) equal to (2, 0, 0).
            return frame.direction(0) == Vector3D{{1., 0., 0.}}
                   && frame.direction(1) == Vector3D{{0., 1., 0.}}
                   && frame.direction(2) == Vector3D{{0., 0., 1.}};
        }

        double signed_volume(const std::array<Point3D, 4>& points)
        {
            // Scalar triple product of the three edges from points[0], divided by 6. For (0,0,0),
            // (1,0,0), (0,1,0), (0,0,1) it gives 1 / 6; a reversed orientation gives a negative
            // value.
            const Vector3D a{points[0], points[1]};
            const Vector3D b{points[0], points[2]};
            const Vector3D c{points[0], points[3]};
            return a.dot(b.cross(c)) / 6.;
        }

        double total_block_volume(const BRep& brep)
        {
            // Reads four vertices from every polyhedron, so it assumes each Block mesh holds only
            // tetrahedra.
            double volume{0};
            for (const auto& block : brep.blocks())
            {
                const auto& mesh = block.mesh();
                for (index_t t = 0; t < mesh.nb_polyhedra(); t++)
                {
                    std::array<Point3D, 4> points;
                    for (index_t k = 0; k < 4; k++)
                    {
                        points[k] = mesh.point(mesh.polyhedron_vertex({t, k}));
                    }
                    volume += signed_volume(points);
                }
            }
            return volume;
        }

        // ---------------------------------------------------------------
        // Block checks: the first bad Block in model order decides, and a
        // refused model is left as it was.

        enum class ExtraBlock
        {
            // Blocks appended after the box's own Block: an empty HybridSolid, or a Block from
            // add_block() with no tetrahedra.
            empty_hybrid,
            empty_tetrahedral
        };

        struct CheckCase
        {
            // The name feeds SCOPED_TRACE, the blocks are appended in order, and the message is
            // the exact text expected from the exception.
            std::string name;
            std::vector<ExtraBlock> blocks;
            std::string message;
        };

        const std::string not_tetrahedral =
            "[FrameField] Only Blocks with TetrahedralSolid3D are supported";
        const std::string not_meshed = "[FrameField] Only meshed Blocks are supported";

        TEST_F(FrameFieldTest, refuses_bad_blocks_before_changing_the_model)
        {
            // The last two cases hold the same Blocks in opposite order, so their different
            // messages show that the first bad Block decides.
            const std::vector<CheckCase> cases{
                {"hybrid without polyhedra", {ExtraBlock::empty_hybrid}, not_tetrahedral},
                {"tetrahedral without tetrahedra", {ExtraBlock::empty_tetrahedral},
                    not_meshed},
                {"unmeshed before hybrid",
                    {ExtraBlock::empty_tetrahedral, ExtraBlock::empty_hybrid}, not_meshed},
                {"hybrid before unmeshed",
                    {ExtraBlock::empty_hybrid, ExtraBlock::empty_tetrahedral},
                    not_tetrahedral}};
            for (const auto& check : cases)
            {
                SCOPED_TRACE(check.name);
                // The box of one cube would be split if construction went on.
                auto brep = fixtures::create_box({});
                BRepBuilder builder{brep};
                for (const auto block : check.blocks)
                {
                    if (block == ExtraBlock::empty_hybrid)
                    {
                        builder.add_block(HybridSolid<3>::create());
                    }
                    else
                    {
                        builder.add_block();
                    }
                }
                // Recorded before construction so that it can be compared after the throw.
                const auto nb_unique_vertices = brep.nb_unique_vertices();
                try
                {
                    FrameField field{brep};
                    ADD_FAILURE() << "no exception";
                }
                catch (const QuenmarException& error)
                {
                    // The right side is a std::string, so the comparison is on content, not on
                    // pointer value.
                    EXPECT_EQ(error.what(), check.message);
                }
                EXPECT_EQ(brep.nb_unique_vertices(), nb_unique_vertices);
                // The one-cube box's Block still holds its 6 tetrahedra, so the split never ran.
                EXPECT_EQ(brep.blocks()[0].mesh().nb_polyhedra(), 6u);
            }
        }

        // ---------------------------------------------------------------
        // Construction on the fixtures.

        struct ModelCase
        {
            std::string name;
            std::function<BRep()> create;
            // Unique vertices expected after the split, 0 when not known in
            // closed form (the split creates them).
            index_t nb_vertices;
        };

        std::vector<ModelCase> model_cases()
        {
            // The known counts match the grid points (n + 1)^3, for example 3^3 = 27 for box 2,
            // and 5 × 3 × 3 = 45 for the two-block box, so the split adds no vertex in those
            // cases.
            return {{"box 1", [] { return fixtures::create_box({1}); }, 0},
                {"box 2", [] { return fixtures::create_box({2}); }, 27},
                {"box 3", [] { return fixtures::create_box({3, 2.}); }, 64},
                {"two-block box 1", [] { return fixtures::create_two_block_box({1}); }, 0},
                {"two-block box 2", [] { return fixtures::create_two_block_box({2}); }, 45},
                {"cylinder 1", [] { return fixtures::create_cylinder({1}); }, 0},
                {"cylinder 3", [] { return fixtures::create_cylinder({3}); }, 64}};
        }

        TEST_F(FrameFieldTest, merged_solid_follows_the_split_blocks)
        {
            for (const auto& model : model_cases())
            {
                SCOPED_TRACE(model.name);
                auto brep = model.create();
                // Taken before construction; since the split rewrites the Blocks, equal totals
                // after it show that the pieces still fill the same space with the same
                // orientation.
                const auto volume_before = total_block_volume(brep);
                FrameField field{brep};
                const auto& solid = field.solid();
                EXPECT_EQ(&field.brep(), &brep);
                EXPECT_TRUE(fixtures::check_model(brep).empty());
                EXPECT_NEAR(total_block_volume(brep), volume_before, 1e-12);

                // The solid's vertex indices are unique vertex indices, which lets the loop below
                // compare them directly.
                EXPECT_EQ(solid.nb_vertices(), brep.nb_unique_vertices());
                if (model.nb_vertices != 0)
                {
                    EXPECT_EQ(solid.nb_vertices(), model.nb_vertices);
                }
                // No tetrahedron keeps an edge between two Corners.
                index_t merged{0};
                // The merged counter runs over Blocks in model order and over tetrahedra in mesh
                // order, so it must match the solid's own tetrahedron numbering.
                for (const auto& block : brep.blocks())
                {
                    const auto& mesh = block.mesh();
                    for (index_t t = 0; t < mesh.nb_polyhedra(); t++, merged++)
                    {
                        index_t nb_corners{0};
                        for (index_t k = 0; k < 4; k++)
                        {
                            const auto vertex = mesh.polyhedron_vertex({t, k});
                            const auto unique_vertex =
                                brep.unique_vertex({block.component_id(), vertex});
                            nb_corners += brep.has_component_mesh_vertices(
                                unique_vertex, "Corner");
                            // Same tetrahedron, same local order, on unique vertices.
                            ASSERT_LT(merged, solid.nb_polyhedra());
                            EXPECT_EQ(solid.polyhedron_vertex({merged, k}), unique_vertex);
                            EXPECT_EQ(solid.point(unique_vertex), mesh.point(vertex));
                        }
                        // This is the rule the split enforces: at most one Corner per tetrahedron.
                        EXPECT_LE(nb_corners, 1u);
                    }
                }
                // No tetrahedron exists in the solid beyond those taken from the Blocks.
                EXPECT_EQ(merged, solid.nb_polyhedra());
                for (index_t v = 0; v < solid.nb_vertices(); v++)
                {
                    EXPECT_TRUE(is_identity(field.frame(v)));
                }
            }
        }

        TEST_F(FrameFieldTest, one_cube_box_split_keeps_corners_apart)
        {
            auto brep = fixtures::create_box({});
            FrameField field{brep};
            // Every edge of the cube is split, and so are the face and body
            // diagonals of its tetrahedra.
            EXPECT_GT(field.solid().nb_vertices(), 8u + 12u);
            // Vertices from index 8 on were created by the split, and none of them may become a
            // Corner.
            for (index_t v = 8; v < field.solid().nb_vertices(); v++)
            {
                EXPECT_FALSE(brep.has_component_mesh_vertices(v, "Corner"));
            }
        }

        TEST_F(FrameFieldTest, blocks_are_adjacent_across_their_shared_surface)
        {
            const index_t cells{2};
            auto brep = fixtures::create_two_block_box({cells});
            FrameField field{brep};
            const auto& solid = field.solid();
            const auto nb_first = brep.blocks()[0].mesh().nb_polyhedra();
            index_t nb_cross{0};
            index_t nb_border{0};
            // A facet without a neighbour counts as border; any other facet must be mirrored by
            // its neighbour.
            for (index_t t = 0; t < solid.nb_polyhedra(); t++)
            {
                for (index_t f = 0; f < 4; f++)
                {
                    const auto adjacent = solid.polyhedron_adjacent({t, f});
                    if (!adjacent)
                    {
                        nb_border++;
                        continue;
                    }
                    // The neighbour holds the same facet and links back.
                    const auto facet = solid.polyhedron_adjacent_facet({t, f});
                    ASSERT_TRUE(facet);
                    EXPECT_EQ(solid.polyhedron_adjacent(facet.value()), t);
                    // Block 0's tetrahedra come first in the solid, so a facet crosses Blocks
                    // exactly when t and its neighbour fall on opposite sides of nb_first.
                    nb_cross += (t < nb_first) != (adjacent.value() < nb_first);
                }
            }
            // Two triangles per square of the shared face, seen from both
            // sides; the outer boundary of the 2 x 1 x 1 box has 10 cells^2
            // squares.
            EXPECT_EQ(nb_cross, 4 * cells * cells);
            EXPECT_EQ(nb_border, 20 * cells * cells);
        }

        TEST_F(FrameFieldTest, model_without_block_gives_isolated_vertices)
        {
            BRep brep;
            BRepBuilder{brep}.create_unique_vertices(3);
            // With no Block the solid only copies the unique vertices, and each of them still gets
            // the default frame.
            FrameField field{brep};
            EXPECT_EQ(field.solid().nb_vertices(), 3u);
            EXPECT_EQ(field.solid().nb_polyhedra(), 0u);
            for (index_t v = 0; v < 3; v++)
            {
                EXPECT_TRUE(is_identity(field.frame(v)));
            }
        }

        TEST_F(FrameFieldTest, frames_live_in_the_frame_field_attribute)
        {
            auto brep = test::create_tetrahedron_model();
            FrameField field{brep};
            // The frames are stored under the vertex attribute named "frame field"; the cast
            // checks that it is variable per vertex.
            const auto attribute = std::dynamic_pointer_cast<VariableAttribute<Frame<3>>>(
                field.solid().vertex_attribute_manager().find_attribute_base("frame field"));
            ASSERT_TRUE(attribute);
            EXPECT_EQ(attribute->properties().word(), 0x0001);
            // The attribute's default value is the identity, which is why fresh vertices pass
            // is_identity.
            EXPECT_TRUE(is_identity(attribute->default_value()));

            const Frame<3> frame{{Vector3D{{0., 2., 0.}}, Vector3D{{-1., 0., 0.}},
                Vector3D{{0., 0., 3.}}}};
            field.set_frame(2, frame);
            // frame() returns a reference into the attribute's storage, not a copy.
            EXPECT_EQ(&field.frame(2), &attribute->value(2));
            // Only vertex 2 changes; set_frame leaves the other three at the default.
            for (index_t v = 0; v < 4; v++)
            {
                if (v == 2)
                {
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        EXPECT_EQ(field.frame(v).direction(axis), frame.direction(axis));
                    }
                }
                else
                {
                    EXPECT_TRUE(is_identity(field.frame(v)));
                }
            }
        }

        TEST_F(FrameFieldTest, move_takes_over_solid_and_frames)
        {
            auto brep = test::create_tetrahedron_model();
            FrameField source{brep};
            // Scaling the identity by 2 gives (0, 2, 0) as direction 1, checked after the move.
            source.set_frame(1, Frame<3>{} * 2.);
            const auto* solid = &source.solid();
            FrameField moved{std::move(source)};
            // The same address shows that the solid was taken over rather than rebuilt, together
            // with its frame attribute.
            EXPECT_EQ(&moved.solid(), solid);
            EXPECT_EQ(&moved.brep(), &brep);
            EXPECT_EQ(moved.frame(1).direction(1), (Vector3D{{0., 2., 0.}}));
            EXPECT_TRUE(is_identity(moved.frame(0)));
        }
    } // namespace
} // namespace orvel
