// The whole frame-field road on one model: frame field, smoothing,
// parameterization, extraction of points, edges, quadrangles and hexahedra,
// and field lines. Prints the time of every stage and the figures of the
// result, and writes VTK files that ParaView opens.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <type_traits>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>
#include <absl/types/optional.h>

#include "examples/command_line.h"
#include "examples/distinct_cells.h"
#include "examples/mesh_merge.h"
#include "examples/mesh_quality.h"
#include "examples/output_files.h"
#include "frame_field/field_lines.h"
#include "frame_field/frame_field.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_field_smoother.h"
#include "frame_field/vessari_frame_field.h"
#include "platform/basic/logger.h"
#include "platform/basic/timer.h"
#include "platform/mesh/morton_order.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"
#include "platform/mesh/tetrahedral_mesh_input.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "platform/mesh/triangulated_surface_builder.h"
#include "platform/mesh/vtk_writer.h"
#include "platform/model/brep.h"
#include "platform/model/brep_from_solid.h"
#include "tests/fixtures/brep_fixtures.h"

namespace
{
    using namespace orvel;

    constexpr const char* singularities_name = "Frame Parameterization Singularities";

    /// Wall-clock time of each stage, in run order.
    class Stages
    {
    public:
        /// Runs one stage; running out of memory there is reported with the
        /// stage's name rather than as a bare std::bad_alloc.
        template <typename Action>
        auto run(std::string name, Action&& action)
        {
            Logger::log_info("[frame_field_example] ", name);
            Timer timer;
            try
            {
                if constexpr (std::is_void_v<decltype(action())>)
                {
                    action();
                    times_.emplace_back(name, timer.seconds());
                }
                else
                {
                    auto result = action();
                    times_.emplace_back(name, timer.seconds());
                    return result;
                }
            }
            catch (const std::bad_alloc&)
            {
                throw std::runtime_error{absl::StrCat("the stage \"", name,
                    "\" ran out of memory; a larger --size gives fewer cells")};
            }
        }

        void print() const
        {
            double total = 0;
            std::printf("Stage                      time (s)\n");
            for (const auto& stage : times_)
            {
                std::printf("  %-24s %9.3f\n", stage.first.c_str(), stage.second);
                total += stage.second;
            }
            std::printf("  %-24s %9.3f\n", "total", total);
        }

    private:
        std::vector<std::pair<std::string, double>> times_;
    };

    /// A figure that a /proc file gives in kB ("VmHWM:" of /proc/self/status),
    /// in bytes; 0 when the file or the field is missing.
    double proc_bytes(const char* file, const char* field)
    {
        std::ifstream stream{file};
        std::string line;
        while (std::getline(stream, line))
        {
            if (line.rfind(field, 0) == 0)
            {
                return std::stod(line.substr(std::strlen(field))) * 1024.;
            }
        }
        return 0;
    }

    /// Peak resident memory of the process, in MiB.
    double peak_memory_mib()
    {
        return proc_bytes("/proc/self/status", "VmHWM:") / (1024. * 1024.);
    }

    /// Peak memory of a run on the built-in model at the default size, per
    /// tetrahedron, with a small margin: 65 MiB at 20 cells (48000
    /// tetrahedra), 203 MiB at 30 (162000), 468 MiB at 40 (384000), so about
    /// 1250 bytes beyond a few MiB of code and buffers.
    constexpr double bytes_per_tetrahedron = 1300;

    /// The model the options ask for, checked before any work.
    struct ModelChoice
    {
        /// The tetrahedral mesh file; empty for the built-in model.
        std::string input;
        double sharp_angle;
        index_t cells;
    };

    ModelChoice model_choice(const CommandLine& options)
    {
        const ModelChoice choice{options.value("input", ""),
            options.number("sharp-angle", {0., 180.}, default_sharp_angle_degrees),
            options.whole_number("cells", 1, fixtures::max_box_cells(), 10)};
        if (options.has("input"))
        {
            if (options.has("cells"))
            {
                throw std::invalid_argument{
                    "--cells sizes the built-in model; it does not apply with --input"};
            }
            return choice;
        }
        if (options.has("sharp-angle"))
        {
            throw std::invalid_argument{
                "--sharp-angle applies with --input only: it chooses the boundary edges that "
                "split the input mesh into Surfaces, and the built-in model has its 6 Surfaces"};
        }
        check_memory(options, "cells", 6 * std::uint64_t{choice.cells} * choice.cells * choice.cells,
            "tetrahedra", "run", bytes_per_tetrahedron, "a tetrahedron");
        return choice;
    }

    /// The model to work on: the user's tetrahedral mesh as a one-Block model,
    /// or the built-in one: the tests' box fixture (cells^3 cubes cut into
    /// tetrahedra, 6 Surfaces) mapped onto a cylinder.
    BRep input_model(const ModelChoice& choice, std::string& description)
    {
        if (!choice.input.empty())
        {
            // Renumbered first: generators number in insertion order, and
            // every stage below walks the mesh by its numbering.
            const auto solid = morton_ordered(*load_tetrahedral_solid(choice.input));
            description = absl::StrCat(choice.input, " (", solid->nb_polyhedra(),
                " tetrahedra renumbered along a Morton curve, sharp edges above ",
                choice.sharp_angle, " degrees)");
            return create_brep_from_tetrahedral_solid(*solid, choice.sharp_angle);
        }
        const auto cells = choice.cells;
        description = absl::StrCat("built-in box of ", cells, " x ", cells, " x ", cells,
            " cells (", 6 * cells * cells * cells,
            " tetrahedra) mapped onto a cylinder of radius 1 and height 2");
        return fixtures::create_cylinder({cells, 2., Point3D{{-1., -1., -1.}}});
    }

    /// Two extracted cells are one when their corners lie this close, as a
    /// fraction of the hexahedron size. Copies of a cell locate a corner in
    /// different tetrahedra, a little outside some of them, so their corners
    /// differ by up to 5.5e-3 of the size (measured on the bench shapes and
    /// the Gmsh cylinder at sizes from 2 to 1/8 mean edge length), and by at
    /// most about 2e-2 where both copies stretch the extraction's tolerance
    /// of 0.01 cells; distinct cells differ by about the size.
    constexpr double same_corner_tolerance = 5e-2;

    /// Below this fraction of the mean edge length a tetrahedron spans
    /// several cells, most of the parameterization is flagged singular and
    /// the share of the volume in hexahedra collapses.
    constexpr double smallest_size_to_edge = 0.25;

    double mean_edge_length(const TetrahedralSolid<3>& solid)
    {
        solid.enable_edges();
        const auto& edges = solid.edges();
        double sum = 0;
        for (index_t e = 0; e < edges.nb_edges(); e++)
        {
            sum += solid.edge_length(edges.edge_vertices(e));
        }
        return sum / static_cast<double>(edges.nb_edges());
    }

    /// The component meshes of a model range, in model order, and the
    /// extracted mesh of each (null when a component got none).
    template <typename Range, typename Extracted>
    auto meshes_in_order(const Range& components, const Extracted& extracted)
    {
        using Mesh = typename Extracted::mapped_type::element_type;
        std::vector<const Mesh*> meshes;
        for (const auto& component : components)
        {
            const auto found = extracted.find(component.id());
            meshes.push_back(found == extracted.end() ? nullptr : found->second.get());
        }
        return meshes;
    }

    template <typename Range>
    auto component_meshes(const Range& components)
    {
        using Mesh = typename std::decay_t<decltype(*components.begin())>::MeshType;
        std::vector<const Mesh*> meshes;
        for (const auto& component : components)
        {
            meshes.push_back(&component.mesh());
        }
        return meshes;
    }

    /// The Block facets flagged singular, as one triangulated surface.
    std::unique_ptr<TriangulatedSurface<3>> singular_facets(const BRep& brep)
    {
        auto surface = TriangulatedSurface<3>::create();
        auto builder = TriangulatedSurfaceBuilder<3>::create(*surface);
        for (const auto& block : brep.blocks())
        {
            const auto& mesh = block.mesh();
            mesh.enable_facets();
            const auto& facets = mesh.facets();
            const auto flags = std::dynamic_pointer_cast<VariableAttribute<bool>>(
                facets.facet_attribute_manager().find_attribute_base(singularities_name));
            if (!flags)
            {
                continue;
            }
            const auto offset = surface->nb_vertices();
            for (index_t v = 0; v < mesh.nb_vertices(); v++)
            {
                builder->create_point(mesh.point(v));
            }
            for (index_t f = 0; f < facets.nb_facets(); f++)
            {
                const auto vertices = facets.facet_vertices(f);
                if (flags->value(f) && vertices.size() == 3)
                {
                    builder->create_triangle(
                        {vertices[0] + offset, vertices[1] + offset, vertices[2] + offset});
                }
            }
        }
        builder->delete_isolated_vertices();
        return surface;
    }

    /// Adds the frame directions to the merged solid as three vertex vectors
    /// ("frame axis 0" to 2) so that ParaView can draw them as glyphs.
    void add_frame_axes(const FrameField& field)
    {
        const auto& solid = field.solid();
        for (local_index_t axis = 0; axis < 3; axis++)
        {
            auto directions =
                solid.vertex_attribute_manager().find_or_create_attribute<VariableAttribute,
                    Vector3D>(absl::StrCat("frame axis ", axis), Vector3D{},
                    AttributeProperties{false, false});
            for (index_t v = 0; v < solid.nb_vertices(); v++)
            {
                directions->set_value(v, field.frame(v).direction(axis));
            }
        }
    }

    double blocks_volume(const BRep& brep)
    {
        double volume = 0;
        for (const auto& block : brep.blocks())
        {
            volume += solid_quality(block.mesh()).volume;
        }
        return volume;
    }

    int run(int argc, char** argv)
    {
        CommandLine options{
            "Runs the frame-field road (frame field, smoothing, parameterization, extraction of\n"
            "points, edges, quadrangles and hexahedra, field lines) on a tetrahedral model and\n"
            "writes the results as VTK files.",
            {{"input", "FILE", "tetrahedral mesh: Gmsh .msh (4.1 ASCII) or VTK .vtu (ASCII)"},
                {"sharp-angle", "DEG", "with --input only: dihedral angle (0 to 180) above which "
                                       "boundary\n"
                                       "                            edges split Surfaces (default "
                                       "30)"},
                {"cells", "N",
                    absl::StrCat("without --input only: cells across the built-in model, a box "
                                 "of N^3\n"
                                 "                            cubes cut into tetrahedra mapped "
                                 "onto a cylinder of radius 1 and\n"
                                 "                            height 2 (6 Surfaces; default 10: "
                                 "6000 tetrahedra); from 1 to ",
                        fixtures::max_box_cells(),
                        ",\n"
                        "                            refused when the run would need more "
                        "memory than is available")},
                {"size", "S", "target hexahedron edge length (default: the mean tetrahedron edge length);\n"
                              "                            cells stretch so that whole numbers of them fit between faces"},
                output_option("frame_field_output"),
                {"no-output", "", "write no file"},
                {"verbose", "", "print the libraries' progress messages"}}};
        if (!options.parse(argc, argv))
        {
            return 0;
        }
        // Every option is read now: a wrong value fails before any work.
        const auto choice = model_choice(options);
        const auto given_size = options.has("size")
                                    ? absl::make_optional(
                                          options.number("size", NumberRange::positive(), 0.))
                                    : absl::nullopt;
        const std::filesystem::path directory{options.value("output", "frame_field_output")};
        // The folder is checked before the model is read.
        absl::optional<OutputFiles> files;
        if (!options.has("no-output"))
        {
            files.emplace(directory, std::vector<std::string>{"frame_field.vtu",
                "model_surfaces.vtu", "model_lines.vtp", "singular_facets.vtu", "points.vtp",
                "edges.vtp", "quadrangles.vtu", "hexahedra.vtu", "field_lines.vtp"});
        }
        Logger::set_level(options.has("verbose") ? Logger::Level::trace : Logger::Level::warn);
        Stages stages;

        VessariFrameField::initialize();
        std::string description;
        auto brep = stages.run("model", [&] { return input_model(choice, description); });
        FrameField field = stages.run("frame field", [&] { return FrameField{brep}; });
        stages.run("smoothing", [&] {
            FrameFieldSmoother smoother{field};
            smoother.initialize_frame_field();
        });
        const auto& solid = field.solid();
        const auto edge_length = mean_edge_length(solid);
        if (!options.has("size") && !(edge_length > 0 && std::isfinite(edge_length)))
        {
            throw std::runtime_error{absl::StrCat("The mean edge length of the mesh is ",
                edge_length, edge_length == 0 ? " (its points coincide)" : "",
                ", so it gives no hexahedron size; pass one with --size")};
        }
        const auto size = given_size.value_or(edge_length);
        if (size < smallest_size_to_edge * edge_length)
        {
            std::fprintf(stderr,
                "frame_field_example: warning: the size %.4g is %.3g times the mean edge length "
                "%.4g;\n  below %.2g times, few tetrahedra keep a usable parameterization and "
                "few hexahedra come out\n  (built-in model: 50%% of the volume at 1/4, 19%% at "
                "1/16, 7%% at 1/32)\n",
                size, size / edge_length, edge_length, smallest_size_to_edge);
        }

        FrameFieldParameterization parameterization{field};
        stages.run("parameterization", [&] { parameterization.compute_parameterization(size); });
        const auto points =
            stages.run("extract points", [&] { return parameterization.extract_points(); });
        const auto edges =
            stages.run("extract edges", [&] { return parameterization.extract_edges(); });
        const auto quadrangles = stages.run(
            "extract quadrangles", [&] { return parameterization.extract_quadrangles(); });
        const auto hexahedra =
            stages.run("extract hexahedra", [&] { return parameterization.extract_hexahedra(); });
        const auto lines = stages.run("field lines", [&] {
            FieldLines field_lines{field};
            return field_lines.compute_lines();
        });

        const std::vector<std::string> origin{FrameFieldParameterization::mesh_element_attribute_name};
        const std::vector<std::string> flags{singularities_name};
        const auto all_points =
            merge_meshes<PointSet<3>>(meshes_in_order(brep.blocks(), points), origin, {});
        const auto all_edges =
            merge_meshes<EdgedCurve<3>>(meshes_in_order(brep.lines(), edges), origin, {});
        const auto all_quadrangles = merge_meshes<PolygonalSurface<3>>(
            meshes_in_order(brep.surfaces(), quadrangles), origin, {});
        const auto all_hexahedra =
            merge_meshes<HybridSolid<3>>(meshes_in_order(brep.blocks(), hexahedra), origin, {});
        const auto singular = singular_facets(brep);
        const auto tolerance = same_corner_tolerance * size;
        std::vector<bool> distinct_points;
        std::vector<bool> distinct_edges;
        std::vector<bool> distinct_quadrangles;
        std::vector<bool> distinct_hexahedra;
        stages.run("distinct cells", [&] {
            distinct_points = first_of_each_point(*all_points, tolerance);
            distinct_edges = first_of_each_edge(*all_edges, tolerance);
            distinct_quadrangles = first_of_each_polygon(*all_quadrangles, tolerance);
            distinct_hexahedra = first_of_each_polyhedron(*all_hexahedra, tolerance);
        });
        const auto quality = solid_quality(*all_hexahedra, distinct_hexahedra);
        const auto model_volume = blocks_volume(brep);

        std::vector<std::string> written;
        if (files)
        {
            stages.run("writing files", [&] {
                add_frame_axes(field);
                // Each file by a save function of its mesh.
                const auto save = [&files](const char* name, const auto& saver, const auto& mesh) {
                    files->write(name, [&](const std::string& path) { saver(mesh, path); });
                };
                save("frame_field.vtu", save_solid_mesh_vtu, solid);
                save("model_surfaces.vtu", save_surface_mesh_vtu,
                    *merge_meshes<PolygonalSurface<3>>(component_meshes(brep.surfaces()), {},
                        flags));
                save("model_lines.vtp", save_edged_curve_vtp,
                    *merge_meshes<EdgedCurve<3>>(component_meshes(brep.lines()), {}, flags));
                save("singular_facets.vtu", save_surface_mesh_vtu, *singular);
                save("points.vtp", save_point_set_vtp, *all_points);
                save("edges.vtp", save_edged_curve_vtp, *all_edges);
                save("quadrangles.vtu", save_surface_mesh_vtu, *all_quadrangles);
                save("hexahedra.vtu", save_solid_mesh_vtu, *all_hexahedra);
                save("field_lines.vtp", save_edged_curve_vtp, *lines);
                files->commit();
                written = files->names();
            });
        }

        std::printf("Model: %s\n", description.c_str());
        std::printf("  %u Blocks, %u Surfaces, %u Lines, %u Corners\n", brep.nb_blocks(),
            brep.nb_surfaces(), brep.nb_lines(), brep.nb_corners());
        std::printf("  merged solid: %u vertices, %u tetrahedra, mean edge length %.4g\n",
            solid.nb_vertices(), solid.nb_polyhedra(), edge_length);
        std::printf("  hexahedron size: %.4g\n", size);
        stages.print();
        // The extraction returns a cell once per element that keeps it, each
        // copy with its own corners: "distinct" counts each cell once, and
        // the figures below are over distinct cells.
        std::printf("Results                      distinct  returned\n");
        const auto cells = [](const char* name, const std::vector<bool>& first) {
            std::printf("  %-24s %9u %9zu\n", name, nb_first(first), first.size());
        };
        cells("integer points", distinct_points);
        cells("unit edges", distinct_edges);
        cells("unit quadrangles", distinct_quadrangles);
        cells("hexahedra", distinct_hexahedra);
        std::printf("  %-24s %9u\n", "singular facets", singular->nb_polygons());
        std::printf("  %-24s %9u\n", "field line edges", lines->nb_edges());
        std::printf("  %-24s %9.1f\n", "volume in hexahedra (%)",
            model_volume > 0 ? 100. * quality.volume / model_volume : 0.);
        if (quality.nb_hexahedra > 0)
        {
            std::printf("  %-24s %9.3f\n", "worst scaled Jacobian", quality.worst_scaled_jacobian);
            std::printf("  %-24s %9u\n", "inverted hexahedra", quality.nb_inverted);
        }
        else
        {
            std::printf("  %-24s %9s\n", "worst scaled Jacobian", "none");
        }
        std::printf("  %-24s %9.0f\n", "peak memory (MiB)", peak_memory_mib());
        print_written_files(directory, written);
        return 0;
    }
} // namespace

int main(int argc, char** argv)
{
    orvel::exit_cleanly_on_interruption();
    try
    {
        return run(argc, argv);
    }
    catch (const std::exception& exception)
    {
        std::cerr << "frame_field_example: " << exception.what() << "\n";
        return 1;
    }
}
