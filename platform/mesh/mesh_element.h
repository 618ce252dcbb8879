#pragma once

#include <absl/container/inlined_vector.h>

#include <array>
#include <type_traits>

#include "platform/basic/common.h"

namespace orvel
{
    // Handles on the local parts of mesh elements. Local ids are stored as
    // local_index_t; the constructors take any integer type so that callers
    // may brace-initialise from index_t counters or `(k + 1) % 3` without a
    // narrowing error.
    namespace detail
    {
        template <typename Integer>
        using EnableIfInteger = std::enable_if_t<std::is_integral<Integer>::value, int>;
    }  // namespace detail

    /// End vertex_id (0 or 1) of edge edge_id of a graph.
    struct EdgeVertex
    {
        EdgeVertex() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        EdgeVertex(index_t edge, Local vertex)
            : edge_id{edge}, vertex_id{static_cast<local_index_t>(vertex)}
        {
        }
        bool operator==(const EdgeVertex& other) const
        {
            return edge_id == other.edge_id && vertex_id == other.vertex_id;
        }
        bool operator!=(const EdgeVertex& other) const { return !(*this == other); }

        index_t edge_id{NO_ID};
        local_index_t vertex_id{NO_LID};
    };

    /// Local vertex vertex_id of polygon polygon_id.
    struct PolygonVertex
    {
        PolygonVertex() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        PolygonVertex(index_t polygon, Local vertex)
            : polygon_id{polygon}, vertex_id{static_cast<local_index_t>(vertex)}
        {
        }
        bool operator==(const PolygonVertex& other) const
        {
            return polygon_id == other.polygon_id && vertex_id == other.vertex_id;
        }
        bool operator!=(const PolygonVertex& other) const { return !(*this == other); }

        index_t polygon_id{NO_ID};
        local_index_t vertex_id{NO_LID};
    };

    /// Local edge edge_id of polygon polygon_id: it runs from local vertex
    /// edge_id to local vertex (edge_id + 1) mod nb_polygon_vertices.
    struct PolygonEdge
    {
        PolygonEdge() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        PolygonEdge(index_t polygon, Local edge)
            : polygon_id{polygon}, edge_id{static_cast<local_index_t>(edge)}
        {
        }
        bool operator==(const PolygonEdge& other) const
        {
            return polygon_id == other.polygon_id && edge_id == other.edge_id;
        }
        bool operator!=(const PolygonEdge& other) const { return !(*this == other); }

        index_t polygon_id{NO_ID};
        local_index_t edge_id{NO_LID};
    };

    /// Local vertex vertex_id of polyhedron polyhedron_id.
    struct PolyhedronVertex
    {
        PolyhedronVertex() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        PolyhedronVertex(index_t polyhedron, Local vertex)
            : polyhedron_id{polyhedron}, vertex_id{static_cast<local_index_t>(vertex)}
        {
        }
        bool operator==(const PolyhedronVertex& other) const
        {
            return polyhedron_id == other.polyhedron_id && vertex_id == other.vertex_id;
        }
        bool operator!=(const PolyhedronVertex& other) const { return !(*this == other); }

        index_t polyhedron_id{NO_ID};
        local_index_t vertex_id{NO_LID};
    };

    /// Local facet facet_id of polyhedron polyhedron_id (see SolidMesh for the
    /// local facet order of each polyhedron type).
    struct PolyhedronFacet
    {
        PolyhedronFacet() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        PolyhedronFacet(index_t polyhedron, Local facet)
            : polyhedron_id{polyhedron}, facet_id{static_cast<local_index_t>(facet)}
        {
        }
        bool operator==(const PolyhedronFacet& other) const
        {
            return polyhedron_id == other.polyhedron_id && facet_id == other.facet_id;
        }
        bool operator!=(const PolyhedronFacet& other) const { return !(*this == other); }

        index_t polyhedron_id{NO_ID};
        local_index_t facet_id{NO_LID};
    };

    /// Vertex vertex_id of a polyhedron facet, in the facet's vertex order.
    struct PolyhedronFacetVertex
    {
        PolyhedronFacetVertex() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        PolyhedronFacetVertex(PolyhedronFacet facet, Local vertex)
            : polyhedron_facet{facet}, vertex_id{static_cast<local_index_t>(vertex)}
        {
        }
        bool operator==(const PolyhedronFacetVertex& other) const
        {
            return polyhedron_facet == other.polyhedron_facet &&
                   vertex_id == other.vertex_id;
        }
        bool operator!=(const PolyhedronFacetVertex& other) const
        {
            return !(*this == other);
        }

        PolyhedronFacet polyhedron_facet;
        local_index_t vertex_id{NO_LID};
    };

    /// Edge edge_id of a polyhedron facet: it runs from facet vertex edge_id to
    /// facet vertex (edge_id + 1) mod the facet's vertex count.
    struct PolyhedronFacetEdge
    {
        PolyhedronFacetEdge() = default;
        template <typename Local, detail::EnableIfInteger<Local> = 0>
        PolyhedronFacetEdge(PolyhedronFacet facet, Local edge)
            : polyhedron_facet{facet}, edge_id{static_cast<local_index_t>(edge)}
        {
        }
        bool operator==(const PolyhedronFacetEdge& other) const
        {
            return polyhedron_facet == other.polyhedron_facet && edge_id == other.edge_id;
        }
        bool operator!=(const PolyhedronFacetEdge& other) const
        {
            return !(*this == other);
        }

        PolyhedronFacet polyhedron_facet;
        local_index_t edge_id{NO_LID};
    };

    /// Mesh vertices of one facet, in the facet's order (3 or 4 of them).
    using PolyhedronFacetVertices = absl::InlinedVector<index_t, 4>;
    /// One vertex list per local facet of a polyhedron, in local facet order.
    using PolyhedronFacetsVertices = absl::InlinedVector<PolyhedronFacetVertices, 6>;
    /// The two mesh vertices of each edge of a polyhedron, in local edge order.
    using PolyhedronEdgesVertices = absl::InlinedVector<std::array<index_t, 2>, 12>;
    /// Mesh vertices of one polygon, in the polygon's order.
    using PolygonVertices = absl::InlinedVector<index_t, 4>;
    using PolyhedronVertices = absl::InlinedVector<index_t, 8>;
    using PolyhedraAroundVertex = absl::InlinedVector<index_t, 20>;
    using PolygonsAroundVertex = absl::InlinedVector<PolygonVertex, 10>;
    using EdgesAroundVertex = absl::InlinedVector<EdgeVertex, 8>;
}  // namespace orvel
