/*
 * Runs every mesh file writer and reader through the same failure cases. writers() and readers()
 * pair each operation with the name its messages carry, so one loop compares all of them against
 * the same expected text. Each case gets a fresh ScratchDirectory, whose entries are listed to
 * show that nothing extra was left. Failures at the write and rename steps are injected through
 * FileReplacement. Hostile names and content are checked both for the exact message and for every
 * byte being printable.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/basic/file_replacement.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/point_set_input.h"
#include "platform/mesh/point_set_output.h"
#include "platform/mesh/polygonal_surface_builder.h"
#include "platform/mesh/regular_grid.h"
#include "platform/mesh/tetrahedral_solid_builder.h"
#include "platform/mesh/vtk_writer.h"
#include "tests/basic/scratch_directory.h"
#include "tests/basic/unprivileged_user.h"
#include "tests/mesh/test_vtk_io_helpers.h"

// What every file reader and writer shares: a failed save keeps the previous
// file, a name with a NUL byte is refused, and messages quote outside text
// printably.
namespace orvel
{
    namespace
    {
        using test::failure_message;
        using test::ScratchDirectory;

        // Content that writers must overwrite on success and keep unchanged on failure.
        const std::string& precious = test::precious_content;
        // A one-character string holding NUL. Built from the literal "\0" alone, it would be
        // empty, because that constructor stops at the first NUL.
        const std::string nul{"\0", 1};

        // A one-point set at the origin with a double vertex attribute "value" that defaults to
        // 0.5.
        template <index_t d>
        std::unique_ptr<PointSet<d>> constraints()
        {
            auto point_set = PointSet<d>::create();
            auto builder = PointSetBuilder<d>::create(*point_set);
            builder->create_point(Point<d>{});
            point_set->vertex_attribute_manager()
                .template find_or_create_attribute<VariableAttribute, double>(
                    "value", 0.5, AttributeProperties{});
            return point_set;
        }

        std::unique_ptr<TetrahedralSolid3D> one_tetrahedron()
        {
            auto solid = TetrahedralSolid3D::create();
            auto builder = TetrahedralSolidBuilder3D::create(*solid);
            for (const auto& point : {Point3D{{0., 0., 0.}}, Point3D{{1., 0., 0.}},
                                      Point3D{{0., 1., 0.}}, Point3D{{0., 0., 1.}}})
            {
                builder->create_point(point);
            }
            builder->create_tetrahedron({0, 1, 2, 3});
            return solid;
        }

        // Two cells of length 0.5 per axis from the origin, so the grid spans [0, 1] on each axis.
        template <index_t d>
        std::unique_ptr<RegularGrid<d>> grid()
        {
            std::array<index_t, d> cells;
            cells.fill(2);
            std::array<double, d> lengths;
            lengths.fill(0.5);
            return RegularGrid<d>::create(Point<d>{}, cells, lengths);
        }

        // operation is the bracketed prefix expected in messages; write saves the captured mesh at
        // the given path.
        struct Writer
        {
            const char* name;
            std::string extension;
            /// The operation its messages name.
            std::string operation;
            std::function<void(const std::string&)> write;
        };

        /// Every file writer of the mesh library, with a small mesh.
        std::vector<Writer> writers()
        {
            // shared_ptr lets the lambdas below copy the meshes into std::function and keep them
            // alive after writers() returns.
            const std::shared_ptr<PointSet3D> points3{constraints<3>()};
            const std::shared_ptr<PointSet2D> points2{constraints<2>()};
            const std::shared_ptr<TetrahedralSolid3D> solid{one_tetrahedron()};
            const std::shared_ptr<PolygonalSurface3D> surface{PolygonalSurface3D::create()};
            {
                auto builder = PolygonalSurfaceBuilder3D::create(*surface);
                builder->create_point(Point3D{{0., 0., 0.}});
                builder->create_point(Point3D{{1., 0., 0.}});
                builder->create_point(Point3D{{0., 1., 0.}});
                builder->create_polygon({0, 1, 2});
            }
            const std::shared_ptr<EdgedCurve3D> curve{EdgedCurve3D::create()};
            {
                auto builder = EdgedCurveBuilder3D::create(*curve);
                builder->create_point(Point3D{{0., 0., 0.}});
                builder->create_point(Point3D{{1., 0., 0.}});
                builder->create_edge(0, 1);
            }
            const std::shared_ptr<RegularGrid<2>> grid2{grid<2>()};
            const std::shared_ptr<RegularGrid<3>> grid3{grid<3>()};
            // The csv and vtp entries both call save_point_set, on a 3D and a 2D set, so the
            // extension picks the writer and operation names that writer.
            return {
                {"csv point set", "csv", "CsvPointSetOutput::write",
                 [points3](const std::string& path) { save_point_set(*points3, path); }},
                {"vtp point set", "vtp", "VtpPointSetOutput::write",
                 [points2](const std::string& path) { save_point_set(*points2, path); }},
                {"save_point_set_vtp", "vtp", "save_point_set_vtp",
                 [points3](const std::string& path) { save_point_set_vtp(*points3, path); }},
                {"save_solid_mesh_vtu", "vtu", "save_solid_mesh_vtu",
                 [solid](const std::string& path) { save_solid_mesh_vtu(*solid, path); }},
                {"save_surface_mesh_vtu", "vtu", "save_surface_mesh_vtu",
                 [surface](const std::string& path) { save_surface_mesh_vtu(*surface, path); }},
                {"save_edged_curve_vtp", "vtp", "save_edged_curve_vtp",
                 [curve](const std::string& path) { save_edged_curve_vtp(*curve, path); }},
                {"save_regular_grid_vti 2D", "vti", "save_regular_grid_vti",
                 [grid2](const std::string& path) { save_regular_grid_vti(*grid2, path); }},
                {"save_regular_grid_vti 3D", "vti", "save_regular_grid_vti",
                 [grid3](const std::string& path) { save_regular_grid_vti(*grid3, path); }},
            };
        }

        // A one-tetrahedron Gmsh 4.1 file on nodes 1 to 4 at the origin and the three unit points.
        // writers() has no .msh writer, so the msh reader's valid file is this text.
        const char* const tetrahedron_msh =
            "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n"
            "$Nodes\n1 4 1 4\n3 1 0 4\n1\n2\n3\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n$EndNodes\n"
            "$Elements\n1 1 1 1\n3 1 4 1\n1 1 2 3 4\n$EndElements\n";

        // write_valid writes, under a given name in the directory, a file that read accepts.
        struct Reader
        {
            const char* name;
            std::string extension;
            std::string operation;
            std::function<void(const std::string&)> read;
            /// Writes a file that the reader accepts.
            std::function<void(const ScratchDirectory&, const std::string&)> write_valid;
        };

        // Both point set readers go through load_point_set<3> and are chosen by extension. Both
        // tetrahedral formats go through load_tetrahedral_solid, whose messages carry that
        // function's name.
        std::vector<Reader> readers()
        {
            const auto save_constraints =
                [](const ScratchDirectory& directory, const std::string& name)
            { save_point_set(*constraints<3>(), directory.path(name)); };
            const auto load_points = [](const std::string& path) { load_point_set<3>(path); };
            const auto load_solid = [](const std::string& path) { load_tetrahedral_solid(path); };
            return {
                {"csv", "csv", "CsvPointSetInput::read", load_points, save_constraints},
                {"vtp", "vtp", "VtpPointSetInput::read", load_points, save_constraints},
                {"msh", "msh", "load_tetrahedral_solid", load_solid,
                 [](const ScratchDirectory& directory, const std::string& name)
                 { directory.write(name, tetrahedron_msh); }},
                {"vtu", "vtu", "load_tetrahedral_solid", load_solid,
                 [](const ScratchDirectory& directory, const std::string& name)
                 { save_solid_mesh_vtu(*one_tetrahedron(), directory.path(name)); }},
            };
        }

        /// No control character, DEL or C1 control in the message.
        void expect_printable(const std::string& message)
        {
            // Bytes below 0x20 and DEL fail, as does 0xC2 followed by a byte below 0xA0, the UTF-8
            // form of the C1 controls U+0080 to U+009F. Other high bytes pass, so é (C3 A9) is
            // allowed.
            for (std::size_t i = 0; i < message.size(); i++)
            {
                const auto byte = static_cast<unsigned char>(message[i]);
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7F &&
                            !(byte == 0xC2 && i + 1 < message.size() &&
                              static_cast<unsigned char>(message[i + 1]) < 0xA0))
                    << "byte " << i << " of " << message;
            }
        }

        // After a save the file must differ from the old content, and the directory must list only
        // the target, so no temporary file remains.
        TEST(FileFailures, every_writer_replaces_the_file_and_leaves_nothing_else)
        {
            for (const auto& writer : writers())
            {
                SCOPED_TRACE(writer.name);
                const ScratchDirectory directory;
                const auto name = "out." + writer.extension;
                directory.write(name, precious);
                writer.write(directory.path(name));
                EXPECT_NE(directory.read(name), precious);
                EXPECT_EQ(directory.entries(), std::vector<std::string>{name});
            }
        }

        TEST(FileFailures, failed_write_keeps_the_old_file_byte_for_byte)
        {
            struct Failure
            {
                FileReplacement::Step step;
                int error;
                const char* reason;
            };
            // Each writer meets ENOSPC at the write step and EACCES at the rename step. The
            // message must end with that errno's system text, and the old file must stay byte for
            // byte as the only entry.
            for (const auto& writer : writers())
            {
                for (const auto& failure :
                     {Failure{FileReplacement::Step::write, ENOSPC, "No space left on device"},
                      Failure{FileReplacement::Step::rename, EACCES, "Permission denied"}})
                {
                    SCOPED_TRACE(writer.name);
                    SCOPED_TRACE(failure.reason);
                    const ScratchDirectory directory;
                    const auto name = "out." + writer.extension;
                    const auto path = directory.path(name);
                    directory.write(name, precious);
                    FileReplacement::inject_failure(failure.step, failure.error);
                    EXPECT_EQ(failure_message([&] { writer.write(path); }),
                              "[" + writer.operation + "] Cannot write file \"" + path +
                                  "\": " + failure.reason);
                    EXPECT_EQ(directory.read(name), precious);
                    EXPECT_EQ(directory.entries(), std::vector<std::string>{name});
                }
            }
        }

        // The path appears with the NUL spelled \x00, four printable characters, so the message
        // itself holds no NUL.
        std::string nul_message(const std::string& operation, const std::string& printable_path)
        {
            return "[" + operation + "] The file name \"" + printable_path +
                   "\" holds a NUL byte, which no file name can hold: the system would "
                   "read only the part before it";
        }

        // For writers, the part before the NUL is an existing file, precious.txt. It must be
        // untouched and remain the only entry, showing that nothing was written to the truncated
        // name.
        TEST(FileFailures, every_reader_and_writer_refuses_a_name_with_a_nul_byte)
        {
            for (const auto& writer : writers())
            {
                SCOPED_TRACE(writer.name);
                const ScratchDirectory directory;
                directory.write("precious.txt", precious);
                const auto path = directory.path("precious.txt");
                EXPECT_EQ(
                    failure_message([&] { writer.write(path + nul + "." + writer.extension); }),
                    nul_message(writer.operation, path + "\\x00." + writer.extension));
                EXPECT_EQ(directory.read("precious.txt"), precious);
                EXPECT_EQ(directory.entries(), std::vector<std::string>{"precious.txt"});
            }
            for (const auto& reader : readers())
            {
                SCOPED_TRACE(reader.name);
                // The part before the NUL names a file the reader would accept.
                const ScratchDirectory directory;
                const auto name = "good." + reader.extension;
                reader.write_valid(directory, name);
                // This read must succeed, so the later refusal comes from the NUL alone and not
                // from the file.
                reader.read(directory.path(name));
                const auto path = directory.path(name);
                EXPECT_EQ(
                    failure_message([&] { reader.read(path + nul + "." + reader.extension); }),
                    nul_message(reader.operation, path + "\\x00." + reader.extension));
            }
        }

        TEST(FileFailures, readers_take_regular_files_only)
        {
            // A device would be read until memory runs out, a named pipe
            // waited on; a link to a regular file is fine.
            const ScratchDirectory directory;
            // Others get read and search rights on the directory, so the unprivileged reads below
            // reach their targets and fail only for the reasons under test.
            ASSERT_EQ(::chmod(directory.path("").c_str(), 0755), 0);
            // In each reason, % is replaced by the full path of that entry for the current
            // reader's extension.
            const struct
            {
                const char* name;
                std::string reason;
            } refusals[] = {
                {"zero", "Cannot read file \"%\": it is a character device, not a regular file"},
                {"fifo", "Cannot read file \"%\": it is a named pipe, not a regular file"},
                {"directory", "Cannot read file \"%\": it is a directory, not a regular file"},
                {"private", "Cannot open file \"%\": Permission denied"},
            };
            for (const auto& reader : readers())
            {
                SCOPED_TRACE(reader.name);
                const auto path = [&](const std::string& name)
                { return directory.path(name + "." + reader.extension); };
                reader.write_valid(directory, "valid." + reader.extension);
                // A symlink to a valid file must read without error before any refusal is checked.
                ASSERT_EQ(::symlink(path("valid").c_str(), path("link").c_str()), 0);
                reader.read(path("link"));
                // zero is a symlink to /dev/zero, so the reader must follow links and still check
                // the type of the target.
                ASSERT_EQ(::symlink("/dev/zero", path("zero").c_str()), 0);
                ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
                ASSERT_EQ(::mkdir(path("directory").c_str(), 0755), 0);
                reader.write_valid(directory, "private." + reader.extension);
                ASSERT_EQ(::chmod(path("private").c_str(), 0), 0);
                // Root ignores file mode bits, so the refusals run as an unprivileged user for the
                // mode-0 file to be refused.
                test::run_unprivileged(
                    [&]
                    {
                        for (const auto& refusal : refusals)
                        {
                            SCOPED_TRACE(refusal.name);
                            auto expected = refusal.reason;
                            expected.replace(expected.find('%'), 1, path(refusal.name));
                            EXPECT_EQ(failure_message([&] { reader.read(path(refusal.name)); }),
                                      "[" + reader.operation + "] " + expected);
                        }
                    });
            }
        }

        TEST(FileFailures, messages_quote_hostile_names_escaped)
        {
            const ScratchDirectory directory;
            const auto printable_directory = directory.path("");
            // The literal is split after \x9b because hex escapes take every following hex digit,
            // and without the split the 1 of "1m" would join that escape.
            const auto hostile = directory.path(
                "\x1b[2J\xff\xc2\x9b"
                "1m\xc3\xa9");
            // Control, invalid and C1 bytes become uppercase \xHH, while the valid UTF-8 é stays
            // raw.
            const auto printable_hostile =
                printable_directory + "\\x1B[2J\\xFF\\xC2\\x9B1m\xc3\xa9";
            struct Case
            {
                const char* name;
                std::function<void()> call;
                std::string message;
            };
            // hostile names no existing file or directory. That yields a missing file on read, and
            // a missing directory for the write to hostile/x.vtu.
            const std::vector<Case> cases{
                {"missing file", [&] { load_point_set<3>(hostile + ".csv"); },
                 "[CsvPointSetInput::read] Cannot open file \"" + printable_hostile +
                     ".csv\": No such file or directory"},
                {"no reader", [&] { load_point_set<2>(hostile + ".\x07"); },
                 "[load_point_set] No 2D point set reader for the extension \"\\x07\" of "
                 "file \"" +
                     printable_hostile + ".\\x07\" (known: csv, vtp)"},
                {"no writer", [&] { save_point_set(*constraints<3>(), hostile + ".\xff"); },
                 "[save_point_set] No 3D point set writer for the extension \"\\xFF\" of "
                 "file \"" +
                     printable_hostile + ".\\xFF\" (known: csv, vtp)"},
                {"unknown mesh extension", [&] { load_tetrahedral_solid(hostile + ".\n"); },
                 "[load_tetrahedral_solid] File \"" + printable_hostile +
                     ".\\x0A\": unknown extension \"\\x0A\"; tetrahedral meshes are read "
                     "from .msh and .vtu files"},
                {"unwritable", [&] { save_solid_mesh_vtu(*one_tetrahedron(), hostile + "/x.vtu"); },
                 "[save_solid_mesh_vtu] Cannot write file \"" + printable_hostile +
                     "/x.vtu\": No such file or directory"},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                const auto message = failure_message(c.call);
                EXPECT_EQ(message, c.message);
                // Besides the exact text, every byte of the message must pass the printable check.
                expect_printable(message);
            }
        }

        TEST(FileFailures, messages_quote_hostile_content_escaped)
        {
            struct Case
            {
                const char* name;
                std::string extension;
                std::string content;
                /// After "[operation] File "path", ".
                std::string message;
            };
            // A valid PolyData start with one point, to which the vtp case appends a bad PointData
            // array.
            const std::string vtp_head =
                "<VTKFile type=\"PolyData\"><PolyData><Piece NumberOfPoints=\"1\">\n<Points>"
                "<DataArray NumberOfComponents=\"3\">0 0 0</DataArray></Points>\n";
            // The NUL case gives an explicit length of 13 so that the NUL stays inside "2\0". The
            // long field is cut after its 39 a's with "...", dropping é and ESC whole rather than
            // splitting é. In the vtp name, &#27; and &#155; decode to ESC and U+009B (C2 9B), so
            // escaping applies after character references are decoded. The vtu case's &#7;
            // likewise becomes \x07.
            const std::vector<Case> cases{
                {"csv terminal title in a column name", "csv", "x,\x1b]0;owned\x07,z\n1,2,3\n",
                 "line 1: column 2 is \"\\x1B]0;owned\\x07\", \"y\" expected"},
                {"csv NUL in a number", "csv", std::string{"x,y,z\n1,2\0,3\n", 13},
                 "line 2: column 2: \"2\\x00\" is not a number"},
                {"csv invalid UTF-8 beside valid", "csv", "x,y,z\n1,\xc3\xa9\xff\xfe,3\n",
                 "line 2: column 2: \"\xc3\xa9\\xFF\\xFE\" is not a number"},
                {"csv long field cut before a character", "csv",
                 "x,y,z\n1," + std::string(39, 'a') + "\xc3\xa9" + "\x1b" + ",3\n",
                 "line 2: column 2: \"" + std::string(39, 'a') + "...\" is not a number"},
                {"vtp array name with character references", "vtp",
                 vtp_head + "<PointData><DataArray Name=\"&#27;[31m&#155;\">1 2</DataArray>"
                            "</PointData>\n</Piece></PolyData></VTKFile>",
                 "line 3: <DataArray> \"\\x1B[31m\\xC2\\x9B\" holds more than the 1 values "
                 "expected"},
                {"vtp type", "vtp", "<VTKFile type=\"Poly\xff\x01\"/>",
                 "line 1: <VTKFile> has type \"Poly\\xFF\\x01\", \"PolyData\" expected"},
                {"msh section name", "msh", "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Bad\x1b[5m\n",
                 "line 4: section $Bad\\x1B[5m has no $EndBad\\x1B[5m line"},
                {"msh text outside sections", "msh",
                 "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n\xc2\x85\xf0\x9f\x98\x80\n",
                 "line 4: \"\\xC2\\x85\xf0\x9f\x98\x80\" is outside any section"},
                {"vtu point components", "vtu",
                 "<VTKFile type=\"UnstructuredGrid\"><UnstructuredGrid><Piece "
                 "NumberOfPoints=\"1\" NumberOfCells=\"0\">\n<Points><DataArray "
                 "NumberOfComponents=\"&#7;\">0 0 0</DataArray></Points>\n</Piece>"
                 "</UnstructuredGrid></VTKFile>",
                 "line 2: <DataArray> has \\x07 components, 3 expected"},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                const ScratchDirectory directory;
                // The file's own name is hostile too.
                const auto path = directory.path("\x1b[2J." + c.extension);
                directory.write("\x1b[2J." + c.extension, c.content);
                // The expected operation follows the extension in the same way the lambda below
                // picks its loader.
                const auto reader = c.extension == "csv"   ? "CsvPointSetInput::read"
                                    : c.extension == "vtp" ? "VtpPointSetInput::read"
                                                           : "load_tetrahedral_solid";
                const auto message = failure_message(
                    [&]
                    {
                        if (c.extension == "csv" || c.extension == "vtp")
                        {
                            load_point_set<3>(path);
                        }
                        else
                        {
                            load_tetrahedral_solid(path);
                        }
                    });
                // The quoted path is the directory path followed by the hostile file name, escaped
                // as \x1B[2J.
                EXPECT_EQ(message, std::string{"["} + reader + "] File \"" + directory.path("") +
                                       "\\x1B[2J." + c.extension + "\", " + c.message);
                expect_printable(message);
            }
        }
    }  // namespace
}  // namespace orvel
