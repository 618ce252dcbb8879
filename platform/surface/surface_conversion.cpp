/*
 * Builds a planar triangulated surface from a 3D one by taking each vertex's position from a
 * Point<2> vertex attribute, such as a parameterization. The new surface keeps the vertex indices,
 * the triangles with their vertex order, and the adjacencies of the source surface. points_2d
 * looks up the attribute and rejects a missing attribute or one with another value type before
 * anything is built.
 */
#include "platform/surface/surface_conversion.h"

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/triangulated_surface_builder.h"

namespace orvel
{
    namespace
    {
        const VariableAttribute<Point<2>>& points_2d(
            const TriangulatedSurface<3>& surface, absl::string_view name)
        {
            const auto attribute = surface.vertex_attribute_manager().find_attribute_base(name);
            if (!attribute)
            {
                throw QuenmarException{
                    "[convert_surface3d_into_2d] The surface has no vertex "
                    "attribute \"",
                    name, "\""};
            }
            // The base pointer is cast to the concrete attribute type, and a null result means the
            // stored values are not Point<2>.
            const auto* typed = dynamic_cast<const VariableAttribute<Point<2>>*>(attribute.get());
            if (typed == nullptr)
            {
                throw QuenmarException{"[convert_surface3d_into_2d] The vertex attribute \"", name,
                    "\" does not hold Point<2> values"};
            }
            // The manager keeps its own reference, so the attribute outlives
            // this function's shared pointer.
            return *typed;
        }
    } // namespace

    std::unique_ptr<TriangulatedSurface<2>> convert_surface3d_into_2d(
        const TriangulatedSurface<3>& surface, absl::string_view name)
    {
        const auto& points = points_2d(surface, name);
        auto result = TriangulatedSurface<2>::create();
        auto builder = TriangulatedSurfaceBuilder<2>::create(*result);
        // Points are created in vertex-index order, and the triangles below reuse the source's
        // vertex indices unchanged, so point v here stands for vertex v there.
        for (index_t v = 0; v < surface.nb_vertices(); v++)
        {
            builder->create_point(points.value(v));
        }
        for (index_t t = 0; t < surface.nb_polygons(); t++)
        {
            const auto vertices = surface.polygon_vertices(t);
            builder->create_triangle({vertices[0], vertices[1], vertices[2]});
        }
        // Adjacencies are set in a second pass, after every triangle exists, because an edge's
        // neighbour may be a triangle with a later index.
        for (index_t t = 0; t < surface.nb_polygons(); t++)
        {
            for (local_index_t e = 0; e < 3; e++)
            {
                // Only edges that have a neighbour in the source get one here; border edges are
                // left without one.
                if (const auto adjacent = surface.polygon_adjacent({t, e}))
                {
                    builder->set_polygon_adjacent({t, e}, *adjacent);
                }
            }
        }
        return result;
    }
} // namespace orvel
