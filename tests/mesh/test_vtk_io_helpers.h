#pragma once

#include <absl/strings/str_cat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/basic/logger.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/tetrahedral_mesh_input.h"
#include "platform/mesh/tetrahedral_solid.h"
#include "tests/basic/failure_message.h"

// Files for the mesh file tests, and an independent look at VTK XML files
// through pugixml.
namespace orvel
{
    namespace test
    {
        inline std::string io_temp_path(const std::string& name)
        {
            return ::testing::TempDir() + "orvel_mesh_io_" + name;
        }

        inline void write_text(const std::string& path, const std::string& text)
        {
            std::ofstream file{path, std::ios::binary};
            file << text;
        }

        inline std::string read_text(const std::string& path)
        {
            std::ifstream file{path, std::ios::binary};
            return {std::istreambuf_iterator<char>{file},
                    std::istreambuf_iterator<char>{}};
        }

        /// load_tetrahedral_solid refuses the file with a message that names
        /// it, names the line (unless `line` is 0) and contains `text`.
        inline void expect_located_load_failure(const std::string& path, std::size_t line,
                                                const std::string& text)
        {
            const auto message = failure_message([&] { load_tetrahedral_solid(path); });
            const auto prefix = absl::StrCat("[load_tetrahedral_solid] File \"", path, "\"");
            EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
            if (line != 0)
            {
                EXPECT_NE(message.find(absl::StrCat(", line ", line, ": ")), std::string::npos)
                    << message;
            }
            EXPECT_NE(message.find(text), std::string::npos) << message;
        }

        /// The two solids have the same points (exactly) and tetrahedra, in
        /// the same order.
        inline void expect_same_solids(const TetrahedralSolid3D& expected,
                                       const TetrahedralSolid3D& actual)
        {
            ASSERT_EQ(actual.nb_vertices(), expected.nb_vertices());
            ASSERT_EQ(actual.nb_polyhedra(), expected.nb_polyhedra());
            for (index_t v = 0; v < expected.nb_vertices(); v++)
            {
                ASSERT_EQ(actual.point(v), expected.point(v)) << "vertex " << v;
            }
            for (index_t t = 0; t < expected.nb_polyhedra(); t++)
            {
                ASSERT_EQ(actual.polyhedron_vertices(t), expected.polyhedron_vertices(t))
                    << "tetrahedron " << t;
            }
        }

        /// Number of polyhedron facets without neighbour.
        inline index_t nb_border_facets(const TetrahedralSolid3D& solid)
        {
            index_t count{0};
            for (index_t t = 0; t < solid.nb_polyhedra(); t++)
            {
                for (index_t f = 0; f < 4; f++)
                {
                    count += solid.is_polyhedron_facet_on_border({t, f}) ? 1 : 0;
                }
            }
            return count;
        }

        /// Collects the warnings logged while it lives.
        class WarningCapture
        {
        public:
            WarningCapture()
                : previous_{Logger::set_sink(
                      [this](Logger::Level level, absl::string_view message)
                      {
                          if (level == Logger::Level::warn)
                          {
                              warnings.emplace_back(message);
                          }
                      })}
            {
            }
            WarningCapture(const WarningCapture&) = delete;
            WarningCapture& operator=(const WarningCapture&) = delete;
            ~WarningCapture() { Logger::set_sink(previous_); }

            std::vector<std::string> warnings;

        private:
            Logger::Sink previous_;
        };

        /// A VTK XML file parsed by pugixml.
        class VtkXml
        {
        public:
            explicit VtkXml(const std::string& path)
            {
                const auto result = document_.load_file(path.c_str());
                EXPECT_TRUE(result) << path << ": " << result.description();
            }

            pugi::xml_node root() const { return document_.document_element(); }

            /// The first Piece of the dataset element.
            pugi::xml_node piece() const { return root().first_child().child("Piece"); }

            /// The DataArray of that name in a section of the piece
            /// ("PointData", "CellData", "Points", "Cells", "Verts", "Lines").
            pugi::xml_node array(const char* section, const char* name) const
            {
                return piece().child(section).find_child_by_attribute("DataArray", "Name",
                                                                      name);
            }

            /// The names of the arrays of a section, in file order.
            std::vector<std::string> array_names(const char* section) const
            {
                std::vector<std::string> names;
                for (const auto array : piece().child(section).children("DataArray"))
                {
                    names.emplace_back(array.attribute("Name").value());
                }
                return names;
            }

            /// The whitespace-separated numbers of an ASCII array, by strtod.
            static std::vector<double> numbers(const pugi::xml_node& array)
            {
                EXPECT_STREQ(array.attribute("format").value(), "ascii");
                std::istringstream text{array.text().get()};
                std::vector<double> result;
                std::string token;
                while (text >> token)
                {
                    char* end = nullptr;
                    result.push_back(std::strtod(token.c_str(), &end));
                    EXPECT_EQ(*end, '\0') << token;
                }
                return result;
            }

        private:
            pugi::xml_document document_;
        };
    }  // namespace test
}  // namespace orvel
