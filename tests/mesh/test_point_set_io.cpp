/*
 * Writes point sets to files and reads them back through save_point_set and load_point_set, which
 * choose a reader or writer from the file extension among those registered for "vtp" and "csv".
 * The typed round-trip tests run both formats in 2D and 3D with doubles that expose lossy
 * printing. They compare points and double attributes bit for bit, then require that writing what
 * was read gives the same bytes. Other tests pin the CSV text layout, the lenient CSV parsing, the
 * skipping of VTK multi-component arrays, and the exact error text, naming file and line, for
 * malformed, missing and unwritable files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/basic/logger.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/point_set_input.h"
#include "platform/mesh/point_set_output.h"
#include "platform/mesh/quenmar_mesh_library.h"

namespace
{
    using namespace orvel;

    // Every file goes under the test temporary directory with one common prefix, so callers pass
    // only a short name such as "upper.CSV".
    std::string temp_path(const std::string& name)
    {
        return ::testing::TempDir() + "orvel_point_set_io_" + name;
    }

    // Binary mode writes the text byte for byte, so a "\r\n" in a test string reaches the reader
    // unchanged on every platform.
    void write_text(const std::string& path, const std::string& text)
    {
        std::ofstream file{path, std::ios::binary};
        file << text;
    }

    // Reads the whole file in binary mode so that two files can be compared byte for byte.
    std::string read_text(const std::string& path)
    {
        std::ifstream file{path, std::ios::binary};
        return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    }

    /// Doubles that a lossy writer would change.
    const std::vector<double> tricky_values{0.1, 1. / 3., -0., 5e-324, -1e-300, 1e300,
        123456789012345678., std::numeric_limits<double>::infinity(), 2. / 3.};

    // Builds nb_points vertices with three double attributes and one int attribute. Coordinate a
    // of vertex v is tricky_values[(v + 3a) % 9] times a + 1, so for v = 0, x is 0.1, y is 5e-324
    // times 2 and z is 123456789012345678 times 3. The name with a comma, quotes, ampersand and
    // angle brackets must survive both the CSV and the XML writers.
    template <index_t d>
    std::unique_ptr<PointSet<d>> sample_point_set(index_t nb_points)
    {
        auto point_set = PointSet<d>::create();
        auto builder = PointSetBuilder<d>::create(*point_set);
        auto& attributes = point_set->vertex_attribute_manager();
        auto value = attributes.template find_or_create_attribute<VariableAttribute, double>(
            "value", 0., AttributeProperties{});
        auto weight = attributes.template find_or_create_attribute<VariableAttribute, double>(
            "weight", 1., AttributeProperties{});
        auto odd = attributes.template find_or_create_attribute<VariableAttribute, double>(
            "odd, \"quoted\" & <name>", 0., AttributeProperties{});
        // Not a double: not written.
        attributes.template find_or_create_attribute<VariableAttribute, int>(
            "region", 0, AttributeProperties{});
        for (index_t v = 0; v < nb_points; v++)
        {
            Point<d> point;
            for (local_index_t a = 0; a < d; a++)
            {
                point.set_value(a, tricky_values[(v + 3 * a) % tricky_values.size()] * (a + 1.));
            }
            builder->create_point(point);
            // The value attribute is offset by one from the x coordinate, so the same tricky
            // doubles also pass through attribute columns.
            value->set_value(v, tricky_values[(v + 1) % tricky_values.size()]);
            weight->set_value(v, 0.5 + v);
            odd->set_value(v, -static_cast<double>(v) / 7.);
        }
        return point_set;
    }

    /// Same points and same double attributes, compared bit for bit (NaN-free).
    template <index_t d>
    void expect_same_point_sets(const PointSet<d>& expected, const PointSet<d>& actual)
    {
        // Coordinates are compared with == and then by sign bit, because -0. equals 0. under ==. A
        // writer that dropped the minus of -0. is caught only by the second check.
        ASSERT_EQ(actual.nb_vertices(), expected.nb_vertices());
        for (index_t v = 0; v < expected.nb_vertices(); v++)
        {
            for (local_index_t a = 0; a < d; a++)
            {
                const double e = expected.point(v).value(a);
                const double r = actual.point(v).value(a);
                ASSERT_EQ(e, r) << "vertex " << v << " axis " << int{a};
                ASSERT_EQ(std::signbit(e), std::signbit(r));
            }
        }
        const auto& expected_attributes = expected.vertex_attribute_manager();
        const auto& actual_attributes = actual.vertex_attribute_manager();
        index_t nb_double{0};
        // Each double attribute of the expected set must exist in the read set with equal values,
        // and any other attribute must be absent from it. "points" is skipped because the
        // positions were already compared above.
        for (const auto& name : expected_attributes.attribute_names())
        {
            const auto source = std::dynamic_pointer_cast<VariableAttribute<double>>(
                expected_attributes.find_attribute_base(name));
            if (!source)
            {
                if (name == "points")
                {
                    continue;
                }
                EXPECT_FALSE(actual_attributes.attribute_exists(name)) << name;
                continue;
            }
            nb_double++;
            const auto read = std::dynamic_pointer_cast<VariableAttribute<double>>(
                actual_attributes.find_attribute_base(name));
            ASSERT_TRUE(read) << name;
            for (index_t v = 0; v < expected.nb_vertices(); v++)
            {
                ASSERT_EQ(source->value(v), read->value(v)) << name << " vertex " << v;
            }
        }
        // The positions are the only other attribute.
        EXPECT_EQ(actual_attributes.attribute_names().size(), nb_double + 1);
    }

    // Pairs a dimension with an extension as one type parameter. path appends the dimension and
    // the extension to a stem: stem "dimension" with Format<3, vtp> gives
    // "…orvel_point_set_io_dimension3d.vtp".
    template <index_t d, const char* extension>
    struct Format
    {
        static constexpr index_t dimension = d;
        static std::string path(const std::string& stem)
        {
            return temp_path(stem + std::to_string(d) + "d." + extension);
        }
    };
    // Named arrays rather than literals, because a string literal cannot be a template argument.
    constexpr char vtp[] = "vtp";
    constexpr char csv[] = "csv";

    template <typename T>
    class PointSetFileTest : public ::testing::Test
    {
    };
    using Formats =
        ::testing::Types<Format<2, vtp>, Format<3, vtp>, Format<2, csv>, Format<3, csv>>;
    TYPED_TEST_SUITE(PointSetFileTest, Formats);

    TYPED_TEST(PointSetFileTest, round_trip_keeps_points_and_double_attributes_exactly)
    {
        constexpr index_t d = TypeParam::dimension;
        // Zero points checks that an empty set still round-trips. 23 points is more than the nine
        // tricky values, so each value appears at several vertices and axes.
        for (const index_t nb_points : {0u, 1u, 23u})
        {
            SCOPED_TRACE(nb_points);
            const auto path = TypeParam::path("round_trip" + std::to_string(nb_points));
            const auto original = sample_point_set<d>(nb_points);
            save_point_set(*original, path);
            const auto read = load_point_set<d>(path);
            expect_same_point_sets(*original, *read);
            // Writing what was read gives the same file.
            const auto again = path + "." + path.substr(path.size() - 3);
            save_point_set(*read, again);
            // The bytes must match too, which holds only if the writer prints each double so that
            // reading it back gives the same bits.
            EXPECT_EQ(read_text(again), read_text(path));
            std::remove(path.c_str());
            std::remove(again.c_str());
        }
    }

    TYPED_TEST(PointSetFileTest, wrong_dimension_is_refused)
    {
        constexpr index_t d = TypeParam::dimension;
        const auto path = TypeParam::path("dimension");
        // A 3D sample has non-zero z values, such as 123456789012345678 times 3 for vertex 0, so
        // reading it as 2D must throw in both formats.
        if (d == 3)
        {
            save_point_set(*sample_point_set<3>(3), path);
            EXPECT_THROW(load_point_set<2>(path), QuenmarException);
        }
        else
        {
            // A 2D file read as 3D: VTK files have z = 0, CSV files lack z.
            save_point_set(*sample_point_set<2>(3), path);
            if (path.substr(path.size() - 3) == "csv")
            {
                EXPECT_THROW(load_point_set<3>(path), QuenmarException);
            }
            else
            {
                // Accepted: the 3D set gets the same three vertices, and vertex 2 has z exactly 0.
                const auto read = load_point_set<3>(path);
                ASSERT_EQ(read->nb_vertices(), 3u);
                EXPECT_EQ(read->point(2).value(2), 0.);
            }
        }
        std::remove(path.c_str());
    }

    TEST(PointSetFiles, registries_are_filled_once_by_the_library)
    {
        // The first call may register the formats. Only the second call runs under the capturing
        // sink, so the test requires that a repeated initialization logs no warning.
        QuenmarMesh::initialize();
        std::vector<std::string> warnings;
        // set_sink returns the sink in place before it, which is put back right after the second
        // call so later tests log as before.
        const auto previous = Logger::set_sink(
            [&](Logger::Level level, absl::string_view message)
            {
                if (level == Logger::Level::warn)
                {
                    warnings.emplace_back(message);
                }
            });
        QuenmarMesh::initialize();
        Logger::set_sink(previous);
        EXPECT_TRUE(warnings.empty());
        // Both keys must have a reader and a writer in both dimensions.
        for (const std::string key : {"vtp", "csv"})
        {
            EXPECT_TRUE(PointSetInputFactory<2>::has_creator(key)) << key;
            EXPECT_TRUE(PointSetInputFactory<3>::has_creator(key)) << key;
            EXPECT_TRUE(PointSetOutputFactory<2>::has_creator(key)) << key;
            EXPECT_TRUE(PointSetOutputFactory<3>::has_creator(key)) << key;
        }
    }

    TEST(PointSetFiles, extension_is_matched_in_any_case_and_unknown_ones_are_named)
    {
        // The extension in upper case, ".CSV", must still select the CSV writer and reader.
        const auto path = temp_path("upper.CSV");
        save_point_set(*sample_point_set<3>(2), path);
        EXPECT_EQ(load_point_set<3>(path)->nb_vertices(), 2u);
        std::remove(path.c_str());

        const auto unknown = temp_path("points.xyz");
        try
        {
            save_point_set(*sample_point_set<3>(2), unknown);
            ADD_FAILURE() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            // The message names the function, the dimension, the extension, the full path and the
            // registered keys, listed as csv, vtp.
            EXPECT_EQ(std::string{error.what()},
                "[save_point_set] No 3D point set writer for the extension \"xyz\" of "
                "file \""
                    + unknown + "\" (known: csv, vtp)");
        }
        try
        {
            // Reading gives its own message, naming a 2D reader rather than a writer.
            load_point_set<2>(unknown);
            ADD_FAILURE() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_EQ(std::string{error.what()},
                "[load_point_set] No 2D point set reader for the extension \"xyz\" of "
                "file \""
                    + unknown + "\" (known: csv, vtp)");
        }
    }

    TEST(PointSetFiles, csv_text_has_sorted_columns_and_round_trip_digits)
    {
        auto point_set = PointSet<2>::create();
        auto builder = PointSetBuilder<2>::create(*point_set);
        // 0.1 is not exact in binary, so the writer must print 17 significant digits,
        // 0.10000000000000001, for the same double to be read back. -2 and 3 come out with no
        // trailing zeros.
        builder->create_point(Point<2>{{0.1, -2.}});
        builder->create_point(Point<2>{{1e-7, 3.}});
        auto& attributes = point_set->vertex_attribute_manager();
        attributes.find_or_create_attribute<VariableAttribute, double>(
            "weight", 1., AttributeProperties{});
        // Only vertex 1 gets a value. Vertex 0 keeps the default 0, and every vertex keeps
        // weight's default 1.
        attributes
            .find_or_create_attribute<VariableAttribute, double>("a,b", 0., AttributeProperties{})
            ->set_value(1, 0.5);
        const auto path = temp_path("text.csv");
        save_point_set(*point_set, path);
        // After x and y, the attribute columns come sorted by name, "a,b" before "weight". The
        // name holding a comma is quoted so the header keeps four fields. 1e-7 prints in exponent
        // form as 9.9999999999999995e-08.
        EXPECT_EQ(read_text(path),
            "x,y,\"a,b\",weight\n"
            "0.10000000000000001,-2,0,1\n"
            "9.9999999999999995e-08,3,0.5,1\n");
        std::remove(path.c_str());
    }

    TEST(PointSetFiles, csv_reader_accepts_quotes_spaces_crlf_and_blank_lines)
    {
        const auto path = temp_path("lenient.csv");
        // Coordinate headers match without regard to case or surrounding spaces, as with X and " Y
        // ", and the bytes before X do not become part of that name. A quoted name with doubled
        // quotes reads as the value in quotes. Fields may be quoted or padded, and 5e1 and -inf
        // are valid numbers.
        write_text(path,
            "\xEF\xBB\xBFX, Y ,\"the \"\"value\"\"\"\r\n"
            "1, 2 , 3\r\n"
            "\r\n"
            "  \"4\",5e1,-inf\r\n");
        const auto read = load_point_set<2>(path);
        ASSERT_EQ(read->nb_vertices(), 2u);
        // Two rows only: the line holding just CRLF makes no vertex, so the second row is vertex 1
        // at (4, 50).
        EXPECT_EQ(read->point(1), (Point<2>{{4., 50.}}));
        const auto value = std::dynamic_pointer_cast<VariableAttribute<double>>(
            read->vertex_attribute_manager().find_attribute_base("the \"value\""));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->value(0), 3.);
        EXPECT_EQ(value->value(1), -std::numeric_limits<double>::infinity());
        std::remove(path.c_str());
    }

    TEST(PointSetFiles, vtp_reader_skips_arrays_of_several_components_with_a_warning)
    {
        const auto path = temp_path("vector.vtp");
        // "normal" has three components and must be skipped. "value" is a one-component Int32
        // array and is still read, as doubles.
        write_text(path, R"(<VTKFile type="PolyData"><PolyData><Piece NumberOfPoints="2">
<PointData>
<DataArray type="Float32" Name="normal" NumberOfComponents="3" format="ascii">0 0 1 0 0 1</DataArray>
<DataArray type="Int32" Name="value" format="ascii">4 5</DataArray>
</PointData>
<Points><DataArray type="Float32" NumberOfComponents="3" format="ascii">0 0 0 1 1 1</DataArray></Points>
</Piece></PolyData></VTKFile>)");
        std::vector<std::string> warnings;
        const auto previous = Logger::set_sink(
            [&](Logger::Level level, absl::string_view message)
            {
                if (level == Logger::Level::warn)
                {
                    warnings.emplace_back(message);
                }
            });
        const auto read = load_point_set<3>(path);
        Logger::set_sink(previous);
        // Exactly one warning, naming the reader, the file, the line of the skipped array, its
        // name and its component count.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0],
              "[VtpPointSetInput::read] File \"" + path +
                  "\", line 3: <DataArray> \"normal\" has 3 components; only "
                  "one-component arrays are read, it is skipped");
        EXPECT_FALSE(read->vertex_attribute_manager().attribute_exists("normal"));
        const auto value = std::dynamic_pointer_cast<VariableAttribute<double>>(
            read->vertex_attribute_manager().find_attribute_base("value"));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->value(1), 5.);
        std::remove(path.c_str());
    }

    // One malformed-file case: the dimension chooses which load_point_set is called, and the
    // extension chooses the reader named in the expected message.
    struct MalformedCase
    {
        std::string name;
        std::string extension;
        index_t dimension;
        std::string content;
        /// After "[<Reader>::read] File "<path>", ".
        std::string message;
    };

    std::string vtp_file(const std::string& piece_content,
        const std::string& piece_attributes = "NumberOfPoints=\"2\"")
    {
        return "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\">\n<PolyData>\n<Piece "
               + piece_attributes + ">\n" + piece_content + "</Piece>\n</PolyData>\n</VTKFile>\n";
    }

    // Two 3D points, (0, 0, 0) and (1, 1, 1), matching the default NumberOfPoints of 2. The second
    // has z = 1, which makes a 2D read fail.
    const std::string vtp_points =
        "<Points>\n<DataArray type=\"Float64\" NumberOfComponents=\"3\" format=\"ascii\">0 0 "
        "0 1 1 1</DataArray>\n</Points>\n";

    std::vector<MalformedCase> malformed_cases()
    {
        return {
            {"csv empty file", "csv", 3, "", "line 1: the header line (x, y, z, ...) is missing"},
            {"csv header too short", "csv", 3, "x,y\n",
                "line 1: the header has 2 column(s); it starts with x, y, z"},
            {"csv wrong first column", "csv", 2, "lat,y\n1,2\n",
                "line 1: column 1 is \"lat\", \"x\" expected"},
            {"csv 2D file read as 3D", "csv", 3, "x,y,value\n1,2,3\n",
                "line 1: column 3 is \"value\", \"z\" expected (a 2D file?)"},
            {"csv 3D file read as 2D", "csv", 2, "x,y,z\n1,2,3\n",
                "line 1: column 3 is \"z\": the file holds 3D points, a 2D point set was "
                "requested"},
            {"csv carriage return in a name", "csv", 2, "x,y,a\rb\n",
                "line 1: column 3 has a line break in its name"},
            {"csv unnamed column", "csv", 2, "x,y,,w\n", "line 1: column 3 has no name"},
            {"csv coordinate name as attribute", "csv", 2, "x,y,w,Z\n",
                "line 1: column 4: \"Z\" is a coordinate name"},
            {"csv duplicate column", "csv", 2, "x,y,w,w\n",
                "line 1: columns 3 and 4 have the same name \"w\""},
            {"csv reserved column", "csv", 2, "x,y,points\n",
                "line 1: column 3: the name \"points\" is reserved"},
            {"csv non-numeric field", "csv", 2, "x,y,w\n1,2,3\n1,two,3\n",
                "line 3: column 2: \"two\" is not a number"},
            {"csv number with trailing text", "csv", 2, "x,y\n1,2.5.3\n",
                "line 2: column 2: \"2.5.3\" is not a number"},
            {"csv empty field", "csv", 2, "x,y,w\n1,,3\n",
                "line 2: column 2: \"\" is not a number"},
            {"csv number beyond the double range", "csv", 2, "x,y,w\n1,2,-1e400\n",
                "line 2: column 3: \"-1e400\" is not a number"},
            {"csv too few fields", "csv", 3, "x,y,z,w\n1,2,3,4\n5,6,7\n",
                "line 3: the row has 3 field(s), the header 4"},
            {"csv too many fields", "csv", 2, "x,y\n1,2,3\n",
                "line 2: the row has 3 field(s), the header 2"},
            {"csv truncated last line", "csv", 3, "x,y,z,value\n1,2,3,4\n5,6",
                "line 3: the row has 2 field(s), the header 4"},
            {"csv unclosed quote", "csv", 2, "x,y\n\"1,2\n",
                "line 2: the quoted field 1 is not closed"},
            {"csv text after quote", "csv", 2, "x,y\n\"1\"x,2\n",
                "line 2: unexpected text after the quoted field 1"},
            {"vtp empty file", "vtp", 3, "",
                "line 1: not well-formed XML (No document element found)"},
            {"vtp truncated file", "vtp", 3, vtp_file(vtp_points).substr(0, 120),
                "line 6: not well-formed XML (Error parsing start element tag)"},
            {"vtp other root", "vtp", 3, "<VTKFile2/>",
                "line 1: the root element is <VTKFile2>, <VTKFile> expected"},
            {"vtp other data set", "vtp", 3, "<VTKFile type=\"UnstructuredGrid\"/>",
                "line 1: <VTKFile> has type \"UnstructuredGrid\", \"PolyData\" expected"},
            {"vtp no piece", "vtp", 3, "<VTKFile type=\"PolyData\">\n<PolyData/>\n</VTKFile>",
                "line 2: <PolyData> has no <Piece> element"},
            {"vtp two pieces", "vtp", 3,
                "<VTKFile type=\"PolyData\"><PolyData>\n<Piece "
                "NumberOfPoints=\"0\"/>\n<Piece/></PolyData></VTKFile>",
                "line 3: <Piece> is a second piece; only one is read"},
            {"vtp no point count", "vtp", 3, vtp_file(vtp_points, ""),
                "line 4: <Piece> has no NumberOfPoints"},
            {"vtp bad point count", "vtp", 3, vtp_file(vtp_points, "NumberOfPoints=\"-2\""),
                "line 4: <Piece> has NumberOfPoints=\"-2\", not a 32-bit count"},
            {"vtp missing points", "vtp", 3, vtp_file(""),
                "line 4: <Piece> has no <Points> element"},
            {"vtp missing points array", "vtp", 3, vtp_file("<Points>\n</Points>\n"),
                "line 5: <Points> has no <DataArray> element"},
            {"vtp two-component points", "vtp", 3,
                vtp_file("<Points>\n<DataArray NumberOfComponents=\"2\">0 0 1 "
                         "1</DataArray></Points>\n"),
                "line 6: <DataArray> has 2 components, 3 expected"},
            {"vtp truncated points", "vtp", 3,
                vtp_file("<Points>\n<DataArray NumberOfComponents=\"3\">0 0 0\n1 "
                         "1</DataArray></Points>\n"),
                "line 6: <DataArray> holds 5 values, 6 expected"},
            {"vtp too many points", "vtp", 3,
                vtp_file("<Points>\n<DataArray NumberOfComponents=\"3\">0 0 0 1 1 1 "
                         "2</DataArray></Points>\n"),
                "line 6: <DataArray> holds more than the 6 values expected"},
            {"vtp non-numeric point", "vtp", 3,
                vtp_file("<Points>\n<DataArray NumberOfComponents=\"3\">0 0 0 1 1e "
                         "x</DataArray></Points>\n"),
                "line 6: <DataArray> value 4: \"1e\" is not a number"},
            {"vtp binary data", "vtp", 3,
                vtp_file("<Points>\n<DataArray NumberOfComponents=\"3\" "
                         "format=\"binary\">AAAA</DataArray></Points>\n"),
                "line 6: <DataArray> has format \"binary\": only ASCII data are read (save the "
                "file with ASCII data)"},
            {"vtp 3D file read as 2D", "vtp", 2, vtp_file(vtp_points),
                "line 6: <DataArray> point 1 has z = 1: the file holds 3D points, a 2D point "
                "set was requested"},
            {"vtp unnamed attribute", "vtp", 3,
                vtp_file(vtp_points + "<PointData>\n<DataArray>1 2</DataArray>\n</PointData>\n"),
                "line 9: <DataArray> has no Name"},
            {"vtp reserved attribute", "vtp", 3,
                vtp_file(
                    vtp_points
                    + "<PointData>\n<DataArray Name=\"points\">1 2</DataArray>\n</PointData>\n"),
                "line 9: <DataArray> \"points\" has a reserved name"},
            {"vtp duplicate attribute", "vtp", 3,
                vtp_file(vtp_points
                         + "<PointData>\n<DataArray Name=\"w\">1 2</DataArray>\n<DataArray "
                           "Name=\"w\">1 2</DataArray>\n</PointData>\n"),
                "line 10: <DataArray> \"w\" is a second array of that name"},
            {"vtp truncated attribute", "vtp", 3,
                vtp_file(vtp_points
                         + "<PointData>\n<DataArray Name=\"weight\">1</DataArray>\n</PointData>\n"),
                "line 9: <DataArray> \"weight\" holds 1 values, 2 expected"},
            {"vtp non-numeric attribute", "vtp", 3,
                vtp_file(vtp_points
                         + "<PointData>\n<DataArray Name=\"weight\">1 "
                           "heavy</DataArray>\n</PointData>\n"),
                "line 9: <DataArray> \"weight\" value 1: \"heavy\" is not a number"},
            {"vtp number beyond the double range", "vtp", 3,
                vtp_file(vtp_points
                         + "<PointData>\n<DataArray Name=\"weight\">1e400 "
                           "1</DataArray>\n</PointData>\n"),
                "line 9: <DataArray> \"weight\" value 0: \"1e400\" is not a number"},
        };
    }

    TEST(PointSetFiles, malformed_files_are_refused_naming_file_and_line)
    {
        // Each case writes its content to one path per extension, expects the load to throw, and
        // checks the whole message. The file is removed before the next case.
        for (const auto& test : malformed_cases())
        {
            SCOPED_TRACE(test.name);
            const auto path = temp_path("malformed." + test.extension);
            write_text(path, test.content);
            // The expected prefix names the reader class, which depends on the extension alone.
            const std::string reader =
                test.extension == "csv" ? "CsvPointSetInput" : "VtpPointSetInput";
            try
            {
                if (test.dimension == 2)
                {
                    load_point_set<2>(path);
                }
                else
                {
                    load_point_set<3>(path);
                }
                ADD_FAILURE() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                EXPECT_EQ(std::string{error.what()},
                    "[" + reader + "::read] File \"" + path + "\", " + test.message);
            }
            std::remove(path.c_str());
        }
    }

    TEST(PointSetFiles, missing_files_are_named)
    {
        for (const std::string extension : {"csv", "vtp"})
        {
            const auto path = temp_path("does_not_exist." + extension);
            // Opening a file that does not exist throws from the reader itself, with the system
            // error text after the path.
            const std::string reader = extension == "csv" ? "CsvPointSetInput" : "VtpPointSetInput";
            try
            {
                load_point_set<3>(path);
                ADD_FAILURE() << "no exception";
            }
            catch (const QuenmarException& error)
            {
                EXPECT_EQ(std::string{error.what()}, "[" + reader + "::read] Cannot open file \"" +
                                                         path + "\": No such file or directory");
            }
        }
    }

    TEST(PointSetFiles, unwritable_names_and_paths_are_refused)
    {
        auto point_set = sample_point_set<2>(2);
        // An attribute named "X" collides with the x column when case is ignored, so the CSV
        // writer throws, naming the attribute.
        point_set->vertex_attribute_manager().find_or_create_attribute<VariableAttribute, double>(
            "X", 0., AttributeProperties{});
        try
        {
            save_point_set(*point_set, temp_path("clash.csv"));
            ADD_FAILURE() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_STREQ(error.what(),
                "[CsvPointSetOutput::write] The attribute \"X\" has the "
                "name of a coordinate column");
        }
        // A path inside a directory that does not exist cannot be opened for writing. The VTK
        // writer reports the path and the system error text.
        const auto directory = temp_path("no_such_directory/points.vtp");
        try
        {
            save_point_set(*sample_point_set<3>(1), directory);
            ADD_FAILURE() << "no exception";
        }
        catch (const QuenmarException& error)
        {
            EXPECT_EQ(std::string{error.what()},
                "[VtpPointSetOutput::write] Cannot write file \"" + directory
                    + "\": No such file or directory");
        }
    }
} // namespace
