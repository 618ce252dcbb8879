/*
 * Writes meshes as ASCII VTK XML files: UnstructuredGrid for solids and surfaces, PolyData for
 * point sets and curves, and ImageData for regular grids. Each writer opens a VtkFileStream,
 * appends the header, the Piece element, point and cell data, the points, the cells and the footer
 * to its text buffer, and calls close(). The buffer is sent to a FileReplacement in chunks of
 * about a megabyte and committed only at close(). Attribute values are written by trying each type
 * of WrittenValues in turn; attributes of other types are left out. Cells come from callables that
 * give each cell's vertices and VTK type.
 */
#include "platform/mesh/vtk_writer.h"

#include <absl/strings/str_cat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "attribute/variable_attribute.h"
#include "platform/basic/file_replacement.h"
#include "platform/mesh/detail/vtk_xml.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            /// VTK cell types of the written cells.
            constexpr unsigned vtk_triangle = 5;
            constexpr unsigned vtk_polygon = 7;
            constexpr unsigned vtk_quad = 9;
            constexpr unsigned vtk_tetra = 10;
            constexpr unsigned vtk_hexahedron = 12;

            /// Appends the shortest text that reads back as the same value
            /// (locale independent).
            template <typename Real>
            void append_number(std::string& out, Real value)
            {
                // Used with no format or precision, std::to_chars gives the shortest text that
                // parses back to the same value, and it ignores the C locale, so the decimal
                // separator is always '.'.
                std::array<char, 32> buffer;
                const auto end =
                    std::to_chars(buffer.data(), buffer.data() + buffer.size(), value)
                        .ptr;
                // ptr marks the end of the written characters; nothing after it in the buffer is
                // used.
                out.append(buffer.data(), end);
            }

            /// Values per line of a one-component array.
            constexpr index_t scalars_per_line = 8;

            /// The file's text, sent in chunks so that a large mesh is never
            /// held in memory as one string. The file is replaced only by
            /// close(): a failure on the way leaves the previous file.
            class VtkFileStream
            {
            public:
                VtkFileStream(absl::string_view filename, absl::string_view operation)
                    : file_(filename, operation)
                {
                    // Room for a full chunk plus the line that crosses the limit, since
                    // flush_if_full only runs after a whole line has been appended.
                    text_.reserve(chunk_size + chunk_size / 4);
                }

                std::string& text() { return text_; }

                /// Sends the text once it exceeds a chunk; call between lines.
                void flush_if_full()
                {
                    // The test is >=, so a buffer of exactly 1,048,576 bytes is sent; below that,
                    // text keeps accumulating.
                    if (text_.size() >= chunk_size)
                    {
                        flush();
                    }
                }

                void close()
                {
                    // The last partial chunk is written before commit; otherwise the tail of the
                    // text would be missing from the replaced file.
                    flush();
                    file_.commit();
                }

            private:
                // 1 << 20 is 1,048,576 bytes.
                static constexpr std::size_t chunk_size = std::size_t{1} << 20;

                void flush()
                {
                    // After write, the string is cleared but keeps its capacity, so references to
                    // text() held by callers stay valid.
                    file_.write(text_);
                    text_.clear();
                }

                FileReplacement file_;
                std::string text_;
            };

            /// How a value type is written: VTK type name, component count and
            /// the text of one component. Types without a specialisation are
            /// not written.
            template <typename T>
            struct VtkValue;

            // type_name is a non-type template argument of pointer type, so it must name an array
            // with linkage, such as float64 below, and not a string literal.
            template <typename Number, const char* type_name>
            struct VtkNumber
            {
                static constexpr const char* type = type_name;
                static constexpr index_t nb_components = 1;
                // Scalars have a single component, so the component index is ignored.
                static void append(std::string& out, Number value, index_t /*component*/)
                {
                    if constexpr (std::is_floating_point_v<Number>)
                    {
                        append_number(out, value);
                    }
                    else
                    {
                        // Promotes bool and 8-bit values to print digits.
                        absl::StrAppend(&out, +value);
                    }
                }
            };

            constexpr char float64[] = "Float64";
            constexpr char float32[] = "Float32";
            constexpr char uint32[] = "UInt32";
            constexpr char int32[] = "Int32";
            constexpr char uint8[] = "UInt8";

            template <>
            struct VtkValue<double> : VtkNumber<double, float64>
            {
            };
            template <>
            struct VtkValue<float> : VtkNumber<float, float32>
            {
            };
            template <>
            struct VtkValue<index_t> : VtkNumber<index_t, uint32>
            {
            };
            template <>
            struct VtkValue<int> : VtkNumber<int, int32>
            {
            };
            // bool is written as UInt8; the unary plus in append promotes it, so the file holds 0
            // or 1 and not "true"/"false".
            template <>
            struct VtkValue<bool> : VtkNumber<bool, uint8>
            {
            };
            // local_index_t also maps to UInt8 and goes through the same promotion, so its values
            // print as numbers and not as characters.
            template <>
            struct VtkValue<local_index_t> : VtkNumber<local_index_t, uint8>
            {
            };

            /// Points and vectors as VTK vectors: three components, missing
            /// ones 0.
            template <typename Coordinates, index_t dimension>
            struct VtkCoordinates
            {
                // Always three Float64 components, so a 2D point (1.5, 2) is written as "1.5 2 0".
                static constexpr const char* type = float64;
                static constexpr index_t nb_components = 3;
                static void append(std::string& out, const Coordinates& value,
                                   index_t component)
                {
                    // Components past the mesh dimension are written as 0 and are not read from
                    // value.
                    append_number(out,
                                  component < dimension
                                      ? value.value(static_cast<local_index_t>(component))
                                      : 0.);
                }
            };

            template <index_t dimension>
            struct VtkValue<Point<dimension>>
                : VtkCoordinates<Point<dimension>, dimension>
            {
            };
            template <index_t dimension>
            struct VtkValue<Vector<dimension>>
                : VtkCoordinates<Vector<dimension>, dimension>
            {
            };

            using WrittenValues =
                std::tuple<double, float, index_t, int, bool, local_index_t, Point2D,
                           Point3D, Vector2D, Vector3D>;

            /// One DataArray of nb_tuples tuples; append(out, tuple, component)
            /// writes one component, called in tuple then component order.
            template <typename Append>
            void write_data_array(VtkFileStream& file, absl::string_view type,
                                  absl::string_view name, index_t nb_components,
                                  index_t nb_tuples, const Append& append)
            {
                // The reference remains valid across flush_if_full, which only writes and clears
                // the same string object.
                auto& out = file.text();
                absl::StrAppend(&out, "        <DataArray type=\"", type, "\" Name=\"",
                                xml_escaped(name), "\"");
                // NumberOfComponents is written only when it is not 1.
                if (nb_components != 1)
                {
                    absl::StrAppend(&out, " NumberOfComponents=\"", nb_components, "\"");
                }
                out += " format=\"ascii\">\n";
                // Tuples of several components one per line, scalars by rows.
                const index_t per_line = nb_components == 1 ? scalars_per_line : 1;
                // With 20 scalars, rows hold 8, 8 and 4 values; the last row ends because tuple +
                // 1 == nb_tuples. A 3-component array puts one tuple per line. With nb_tuples = 0,
                // only the opening and closing tags are written.
                for (index_t tuple = 0; tuple < nb_tuples; tuple++)
                {
                    // Each row starts with the indentation, and every value is then preceded by
                    // one space.
                    out += tuple % per_line == 0 ? "         " : "";
                    for (index_t component = 0; component < nb_components; component++)
                    {
                        out += ' ';
                        append(out, tuple, component);
                    }
                    // The buffer size is checked only after a newline, so every chunk sent to the
                    // file ends on a line boundary.
                    if (tuple % per_line == per_line - 1 || tuple + 1 == nb_tuples)
                    {
                        out += '\n';
                        file.flush_if_full();
                    }
                }
                out += "        </DataArray>\n";
            }

            /// Writes the attribute when its values are of type T.
            template <typename T>
            bool write_attribute_of_type(VtkFileStream& file, absl::string_view name,
                                         const AttributeBase& attribute,
                                         index_t nb_elements)
            {
                // A null result means the values are of some other type, and the next type of
                // WrittenValues is tried.
                const auto* typed = dynamic_cast<const ReadOnlyAttribute<T>*>(&attribute);
                if (typed == nullptr)
                {
                    return false;
                }
                // The lambda captures typed by value and reads one component of one element per
                // call, in the order write_data_array asks for them.
                write_data_array(
                    file, VtkValue<T>::type, name, VtkValue<T>::nb_components,
                    nb_elements,
                    [typed](std::string& out, index_t element, index_t component)
                    { VtkValue<T>::append(out, typed->value(element), component); });
                return true;
            }

            // The || fold tries the types of WrittenValues from left to right and stops at the
            // first one that matches; when none matches, nothing is written for that attribute.
            // The null tuple pointer only carries the list of types.
            template <typename... Values>
            void write_attribute(VtkFileStream& file, absl::string_view name,
                                 const AttributeBase& attribute, index_t nb_elements,
                                 std::tuple<Values...>*)
            {
                (write_attribute_of_type<Values>(file, name, attribute, nb_elements) ||
                 ...);
            }

            /// A PointData or CellData section: every written attribute of the
            /// manager, by name.
            void write_attributes(VtkFileStream& file, absl::string_view section,
                                  const AttributeManager* attributes, index_t nb_elements,
                                  bool vertex_attributes)
            {
                // The section element is written even when attributes is null or holds nothing
                // written, giving an empty <PointData> or <CellData>.
                absl::StrAppend(&file.text(), "      <", section, ">\n");
                if (attributes != nullptr)
                {
                    auto names = attributes->attribute_names();
                    // Sorting makes attributes appear in name order in the file.
                    std::sort(names.begin(), names.end());
                    for (const auto& name : names)
                    {
                        // Reserved vertex attributes are skipped; the vertex positions go to the
                        // Points section through write_points.
                        if (vertex_attributes && reserved_attribute_name(name))
                        {
                            continue;
                        }
                        const auto attribute = attributes->find_attribute_base(name);
                        // Each attribute is written with nb_elements tuples, so it must hold a
                        // value for every element of the section.
                        write_attribute(file, name, *attribute, nb_elements,
                                        static_cast<WrittenValues*>(nullptr));
                    }
                }
                absl::StrAppend(&file.text(), "      </", section, ">\n");
            }

            /// The XML declaration, <VTKFile> and the dataset element, which
            /// takes the given XML attributes (each preceded by a space).
            void write_header(VtkFileStream& file, absl::string_view type,
                              absl::string_view dataset_attributes = {})
            {
                // The dataset element is named after type, for example <UnstructuredGrid>, and
                // takes dataset_attributes right after its name.
                absl::StrAppend(&file.text(), "<?xml version=\"1.0\"?>\n<VTKFile type=\"",
                                type,
                                "\" version=\"1.0\" byte_order=\"LittleEndian\" "
                                "header_type=\"UInt64\">\n  <",
                                type, dataset_attributes, ">\n");
            }

            // Closes the Piece element that every caller opens after write_header, then the
            // dataset element and <VTKFile>.
            void write_footer(VtkFileStream& file, absl::string_view type)
            {
                absl::StrAppend(&file.text(), "    </Piece>\n  </", type,
                                ">\n</VTKFile>\n");
            }

            /// Appends a real of the file.
            using AppendReal = void (*)(std::string&, double);

            // Points are always written as three Float64 components, so a 2D vertex at (3, 4)
            // gives "3 4 0". append_real lets the caller choose how each coordinate is printed.
            template <template <index_t> class Mesh, index_t dimension>
            void write_points(VtkFileStream& file, const Mesh<dimension>& mesh,
                              AppendReal append_real)
            {
                file.text() += "      <Points>\n";
                write_data_array(
                    file, "Float64", "Points", 3, mesh.nb_vertices(),
                    [&mesh, append_real](std::string& out, index_t vertex, index_t axis)
                    {
                        append_real(out, axis < dimension
                                             ? mesh.point(vertex).value(
                                                   static_cast<local_index_t>(axis))
                                             : 0.);
                    });
                file.text() += "      </Points>\n";
            }

            /// The connectivity and offsets arrays (Int64) of the cells;
            /// cell_vertices(c) gives the vertices of cell c in VTK order.
            template <typename CellVertices>
            void write_connectivity(VtkFileStream& file, index_t nb_cells,
                                    const CellVertices& cell_vertices)
            {
                // Each cell's vertices go on one line in the order cell_vertices returns them,
                // followed by a size check on the buffer.
                auto& out = file.text();
                out +=
                    "        <DataArray type=\"Int64\" Name=\"connectivity\" "
                    "format=\"ascii\">\n";
                for (index_t cell = 0; cell < nb_cells; cell++)
                {
                    out += "         ";
                    // cell_vertices may return any range that also has size(), such as a
                    // std::array or a std::vector.
                    for (const auto vertex : cell_vertices(cell))
                    {
                        absl::StrAppend(&out, " ", vertex);
                    }
                    out += '\n';
                    file.flush_if_full();
                }
                out += "        </DataArray>\n";
                // The running total lives outside the lambda, and write_data_array visits the
                // cells from 0 upward, so each call adds its cell's size to the previous total.
                std::uint64_t offset{0};
                write_data_array(
                    file, "Int64", "offsets", 1, nb_cells,
                    [&offset, &cell_vertices](std::string& text, index_t cell, index_t)
                    {
                        // Each offset is where its cell ends in connectivity: a triangle followed
                        // by a quad gives offsets 3 and 7. cell_vertices is called a second time
                        // for each cell here.
                        offset += cell_vertices(cell).size();
                        absl::StrAppend(&text, offset);
                    });
            }

            /// The PointData section of every written vertex attribute.
            template <typename Mesh>
            auto vertex_point_data(const Mesh& mesh)
            {
                // Returns a callable, so it can be passed as the PointData writer of
                // write_poly_data; mesh is captured by reference and must outlive the call.
                return [&mesh](VtkFileStream& file)
                {
                    write_attributes(file, "PointData", &mesh.vertex_attribute_manager(),
                                     mesh.nb_vertices(), true);
                };
            }

            /// An UnstructuredGrid file of the mesh's points and cells.
            template <typename Mesh, typename CellVertices, typename CellType>
            void write_unstructured_grid(absl::string_view operation,
                                         absl::string_view filename, const Mesh& mesh,
                                         index_t nb_cells,
                                         const CellVertices& cell_vertices,
                                         const CellType& cell_type,
                                         const AttributeManager& cell_attributes)
            {
                // Sections are appended in a fixed order: PointData, CellData, Points, then Cells
                // inside the Piece.
                VtkFileStream file{filename, operation};
                write_header(file, "UnstructuredGrid");
                absl::StrAppend(&file.text(), "    <Piece NumberOfPoints=\"",
                                mesh.nb_vertices(), "\" NumberOfCells=\"", nb_cells,
                                "\">\n");
                vertex_point_data(mesh)(file);
                write_attributes(file, "CellData", &cell_attributes, nb_cells, false);
                write_points(file, mesh, append_number<double>);
                file.text() += "      <Cells>\n";
                write_connectivity(file, nb_cells, cell_vertices);
                // The types array holds one UInt8 per cell, printed from the number cell_type
                // returns.
                write_data_array(file, "UInt8", "types", 1, nb_cells,
                                 [&cell_type](std::string& out, index_t cell, index_t)
                                 { absl::StrAppend(&out, cell_type(cell)); });
                file.text() += "      </Cells>\n";
                write_footer(file, "UnstructuredGrid");
                // The file is replaced only here; an exception thrown by any earlier step leaves
                // the previous file in place.
                file.close();
            }

            /// A PolyData file of the mesh's points and one kind of cells
            /// ("Verts" or "Lines"), without cell attributes when null;
            /// write_point_data(file) writes the PointData section.
            template <typename Mesh, typename CellVertices, typename PointData>
            void write_poly_data(absl::string_view operation, absl::string_view filename,
                                 const Mesh& mesh, absl::string_view cell_kind,
                                 index_t nb_cells, const CellVertices& cell_vertices,
                                 const AttributeManager* cell_attributes,
                                 const PointData& write_point_data, AppendReal append_real)
            {
                VtkFileStream file{filename, operation};
                write_header(file, "PolyData");
                absl::StrAppend(&file.text(), "    <Piece NumberOfPoints=\"",
                                mesh.nb_vertices(), "\"");
                // All four counts are written, and only cell_kind's count is not zero: a curve of
                // 12 edges gives NumberOfVerts="0" NumberOfLines="12" NumberOfStrips="0"
                // NumberOfPolys="0".
                for (const absl::string_view kind : {"Verts", "Lines", "Strips", "Polys"})
                {
                    absl::StrAppend(&file.text(), " NumberOf", kind, "=\"",
                                    kind == cell_kind ? nb_cells : 0, "\"");
                }
                file.text() += ">\n";
                write_point_data(file);
                // A null cell_attributes gives an empty <CellData> element.
                write_attributes(file, "CellData", cell_attributes, nb_cells, false);
                write_points(file, mesh, append_real);
                // The connectivity and offsets arrays are wrapped in an element named after the
                // cell kind, such as <Verts> or <Lines>.
                absl::StrAppend(&file.text(), "      <", cell_kind, ">\n");
                write_connectivity(file, nb_cells, cell_vertices);
                absl::StrAppend(&file.text(), "      </", cell_kind, ">\n");
                write_footer(file, "PolyData");
                file.close();
            }

            // 3 vertices map to VTK_TRIANGLE and 4 to VTK_QUAD; any other count is written as
            // VTK_POLYGON, and its real size comes from the offsets.
            unsigned polygon_cell_type(local_index_t nb_vertices)
            {
                switch (nb_vertices)
                {
                    case 3:
                        return vtk_triangle;
                    case 4:
                        return vtk_quad;
                    default:
                        return vtk_polygon;
                }
            }
        }  // namespace

        // Writes every vertex as its own one-vertex Verts cell. With doubles_only, PointData holds
        // only the attributes listed by double_vertex_attributes, and both their values and the
        // coordinates are printed with append_double.
        template <index_t dimension>
        void write_point_set_poly_data(const PointSet<dimension>& point_set,
                                       absl::string_view filename,
                                       absl::string_view operation, bool doubles_only)
        {
            // Each vertex forms a cell of its own, so connectivity reads 0 1 2 ... and offsets
            // read 1 2 3 ...
            const auto vertex_cell = [](index_t vertex)
            { return std::array<index_t, 1>{vertex}; };
            if (!doubles_only)
            {
                write_poly_data(operation, filename, point_set, "Verts",
                                point_set.nb_vertices(), vertex_cell, nullptr,
                                vertex_point_data(point_set), append_number<double>);
                return;
            }
            // attributes is captured by reference in the PointData writer below; write_poly_data
            // calls that writer before returning, so the local outlives every use.
            const auto attributes = double_vertex_attributes(point_set);
            write_poly_data(
                operation, filename, point_set, "Verts", point_set.nb_vertices(),
                vertex_cell, nullptr,
                [&attributes, &point_set](VtkFileStream& file)
                {
                    // This PointData section is built directly rather than through
                    // write_attributes: one single-component Float64 array per listed attribute.
                    file.text() += "      <PointData>\n";
                    for (const auto& attribute : attributes)
                    {
                        write_data_array(
                            file, "Float64", attribute.first, 1, point_set.nb_vertices(),
                            [&attribute](std::string& out, index_t vertex, index_t)
                            { append_double(out, attribute.second->value(vertex)); });
                    }
                    file.text() += "      </PointData>\n";
                },
                append_double);
        }

        template void write_point_set_poly_data(const PointSet<2>&, absl::string_view,
                                                absl::string_view, bool);
        template void write_point_set_poly_data(const PointSet<3>&, absl::string_view,
                                                absl::string_view, bool);
    }  // namespace detail

    // Polyhedra with four vertices get the tetrahedron cell type and all others the hexahedron
    // type. Vertices are written in the solid's own local order, and polyhedron attributes become
    // CellData.
    void save_solid_mesh_vtu(const SolidMesh<3>& solid, absl::string_view filename)
    {
        detail::write_unstructured_grid(
            "save_solid_mesh_vtu", filename, solid, solid.nb_polyhedra(),
            [&solid](index_t polyhedron)
            { return solid.polyhedron_vertices(polyhedron); },
            [&solid](index_t polyhedron)
            {
                return solid.nb_polyhedron_vertices(polyhedron) == 4
                           ? detail::vtk_tetra
                           : detail::vtk_hexahedron;
            },
            solid.polyhedron_attribute_manager());
    }

    // Each polygon's cell type comes from its vertex count, and polygon attributes become
    // CellData.
    void save_surface_mesh_vtu(const SurfaceMesh<3>& surface, absl::string_view filename)
    {
        detail::write_unstructured_grid(
            "save_surface_mesh_vtu", filename, surface, surface.nb_polygons(),
            [&surface](index_t polygon) { return surface.polygon_vertices(polygon); },
            [&surface](index_t polygon)
            { return detail::polygon_cell_type(surface.nb_polygon_vertices(polygon)); },
            surface.polygon_attribute_manager());
    }

    // Writes every written vertex attribute, with coordinates printed by append_number<double>.
    void save_point_set_vtp(const PointSet<3>& point_set, absl::string_view filename)
    {
        detail::write_point_set_poly_data(point_set, filename, "save_point_set_vtp", false);
    }

    // Edges are written as two-vertex Lines, with edge attributes as CellData and vertex
    // attributes as PointData.
    void save_edged_curve_vtp(const EdgedCurve<3>& curve, absl::string_view filename)
    {
        detail::write_poly_data(
            "save_edged_curve_vtp", filename, curve, "Lines", curve.nb_edges(),
            [&curve](index_t edge) { return curve.edge_vertices(edge); },
            &curve.edge_attribute_manager(), detail::vertex_point_data(curve),
            detail::append_number<double>);
    }

    // ImageData carries no point or cell arrays: the geometry follows from extent, origin and
    // spacing, and only vertex attributes are written.
    template <index_t dimension>
    void save_regular_grid_vti(const RegularGrid<dimension>& grid,
                               absl::string_view filename)
    {
        detail::VtkFileStream file{filename, "save_regular_grid_vti"};
        // Extents count cells; a 2D grid is one layer of points at z = 0.
        std::string extent;
        std::string origin;
        std::string spacing;
        // A 2D grid of 10 x 5 cells with origin (1, 2) and cell lengths 0.5 and 0.25 gives extent
        // "0 10 0 5 0 0", origin "1 2 0" and spacing "0.5 0.25 1".
        for (local_index_t axis = 0; axis < 3; axis++)
        {
            // The separator goes before every value except the first axis's, so each list is
            // space-separated with no leading space.
            const auto separator = axis == 0 ? "" : " ";
            const bool in_grid = axis < dimension;
            absl::StrAppend(&extent, separator, "0 ",
                            in_grid ? grid.nb_cells_in_direction(axis) : 0);
            origin += separator;
            detail::append_number(origin, in_grid ? grid.origin().value(axis) : 0.);
            spacing += separator;
            detail::append_number(spacing,
                                  in_grid ? grid.cell_length_in_direction(axis) : 1.);
        }
        detail::write_header(file, "ImageData",
                             absl::StrCat(" WholeExtent=\"", extent, "\" Origin=\"",
                                          origin, "\" Spacing=\"", spacing, "\""));
        // The piece extent equals the whole extent, so the grid is written as a single piece.
        absl::StrAppend(&file.text(), "    <Piece Extent=\"", extent, "\">\n");
        detail::write_attributes(file, "PointData", &grid.vertex_attribute_manager(),
                                 grid.nb_vertices(), true);
        // The null manager makes CellData always an empty element here.
        detail::write_attributes(file, "CellData", nullptr, grid.nb_cells(), false);
        detail::write_footer(file, "ImageData");
        file.close();
    }

    // Only the 2D and 3D versions are instantiated and exported.
    template QUENMAR_MESH_API void save_regular_grid_vti(const RegularGrid<2>&,
                                                         absl::string_view);
    template QUENMAR_MESH_API void save_regular_grid_vti(const RegularGrid<3>&,
                                                         absl::string_view);
}  // namespace orvel
