#include "frame_field/field_lines.h"

#include <array>
#include <limits>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "frame_field/frame_field.h"
#include "frame_field/frame_matching.h"
#include "platform/basic/logger.h"
#include "platform/geometry/distance.h"
#include "platform/geometry/nn_search.h"
#include "platform/mesh/edged_curve.h"
#include "platform/mesh/edged_curve_builder.h"
#include "platform/mesh/tetrahedral_solid.h"

namespace
{
    // Steps of one line; an accepted line holds one point more.
    constexpr orvel::index_t nb_line_steps = 10;
    // A table value below this marks a border vertex or a vertex on a line.
    constexpr double occupied_distance = 1e-6;
    constexpr double no_line_distance = std::numeric_limits<double>::max();
} // namespace

namespace orvel
{
    class FieldLines::Impl
    {
        // One traced point: its position, the nearest merged-solid vertex (the
        // seed vertex for the first point), the local axis followed there and
        // the direction (+1 or -1) along it.
        struct LinePoint
        {
            Point<3> position;
            index_t vertex;
            local_index_t axis;
            signed_index_t sign;
        };
        using Line = absl::InlinedVector<LinePoint, nb_line_steps + 1>;

    public:
        explicit Impl(const FrameField& frame_field)
            : frame_field_(frame_field),
              solid_(frame_field.solid()),
              search_{solid_vertex_points()},
              distances_(solid_.nb_vertices(),
                  {no_line_distance, no_line_distance, no_line_distance})
        {
            // Lines never start from or pass through border vertices.
            for (index_t t = 0; t < solid_.nb_polyhedra(); t++)
            {
                for (index_t f = 0; f < 4; f++)
                {
                    const PolyhedronFacet facet{t, f};
                    if (!solid_.is_polyhedron_facet_on_border(facet))
                    {
                        continue;
                    }
                    for (index_t k = 0; k < 3; k++)
                    {
                        distances_[solid_.polyhedron_facet_vertex({facet, k})] = {0., 0., 0.};
                    }
                }
            }
            // Edges shared by several tetrahedra count once per tetrahedron.
            double total_length{0};
            for (index_t t = 0; t < solid_.nb_polyhedra(); t++)
            {
                for (const auto& edge : solid_.polyhedron_edges_vertices(t))
                {
                    total_length += solid_.edge_length(edge);
                }
            }
            const double mean_length = total_length / (6. * solid_.nb_polyhedra());
            step_ = 0.5 * mean_length;
            radius_ = 2. * mean_length;
        }

        std::unique_ptr<EdgedCurve<3>> compute_lines()
        {
            Logger::log_trace("[FieldLines] Computing field lines");
            auto curve = EdgedCurve<3>::create();
            auto builder = EdgedCurveBuilder<3>::create(*curve);
            for (local_index_t axis = 0; axis < 3; axis++)
            {
                for (index_t v = 0; v < solid_.nb_vertices(); v++)
                {
                    // Written so that a NaN on either side lets the vertex seed.
                    if (radius_ > distances_[v][axis])
                    {
                        continue;
                    }
                    for (const signed_index_t sign : {-1, 1})
                    {
                        Line line{{solid_.point(v), v, axis, sign}};
                        if (trace(line))
                        {
                            accept(line, *builder);
                        }
                    }
                }
            }
            return curve;
        }

    private:
        std::vector<Point<3>> solid_vertex_points() const
        {
            std::vector<Point<3>> points;
            points.reserve(solid_.nb_vertices());
            for (index_t v = 0; v < solid_.nb_vertices(); v++)
            {
                points.push_back(solid_.point(v));
            }
            return points;
        }

        bool trace(Line& line) const
        {
            for (index_t s = 0; s < nb_line_steps; s++)
            {
                if (!trace_step(line))
                {
                    return false;
                }
            }
            return true;
        }

        // Steps `step` times the followed direction (as stored, not
        // normalised) and carries the axis into the frame of the nearest
        // vertex; fails on a border vertex or a vertex already on a line.
        bool trace_step(Line& line) const
        {
            const auto last = line.back();
            const auto& frame = frame_field_.frame(last.vertex);
            const auto displacement = frame.direction(last.axis) * step_ * last.sign;
            const auto position = last.position + displacement;
            const auto nearest = search_.closest_neighbor(position);
            const auto matching = match_frames(frame, frame_field_.frame(nearest));
            const auto axis = matching.axis(last.axis);
            if (distances_[nearest][axis] < occupied_distance)
            {
                return false;
            }
            line.push_back({position, nearest, axis, last.sign * matching.sign(last.axis)});
            return true;
        }

        void accept(const Line& line, EdgedCurveBuilder<3>& builder)
        {
            const auto first = builder.create_point(line.front().position);
            mark(line.front());
            for (index_t k = 1; k < line.size(); k++)
            {
                builder.create_point(line[k].position);
                mark(line[k]);
            }
            for (index_t k = 0; k < nb_line_steps; k++)
            {
                builder.create_edge(first + k, first + k + 1);
            }
        }

        // Depth-first from the point's vertex: lowers the table entry of the
        // followed axis to the distance from the point for every vertex within
        // `radius`, expanding a vertex only when its distance improves.
        void mark(const LinePoint& point)
        {
            std::vector<index_t> stack{point.vertex};
            while (!stack.empty())
            {
                const auto vertex = stack.back();
                stack.pop_back();
                const auto distance = point_point_distance(solid_.point(vertex), point.position);
                if (distance > radius_)
                {
                    continue;
                }
                auto& entry = distances_[vertex][point.axis];
                if (!(distance < entry))
                {
                    continue;
                }
                entry = distance;
                for (const auto polyhedron : solid_.polyhedra_around_vertex(vertex))
                {
                    for (index_t k = 0; k < 4; k++)
                    {
                        const auto neighbour = solid_.polyhedron_vertex({polyhedron, k});
                        if (neighbour != vertex)
                        {
                            stack.push_back(neighbour);
                        }
                    }
                }
            }
        }

        const FrameField& frame_field_;
        const TetrahedralSolid<3>& solid_;
        NNSearch<3> search_;
        std::vector<std::array<double, 3>> distances_;
        double step_{0};
        double radius_{0};
    };

    FieldLines::FieldLines(const FrameField& frame_field)
        : impl_{std::make_unique<Impl>(frame_field)}
    {
    }

    FieldLines::~FieldLines() = default;

    std::unique_ptr<EdgedCurve<3>> FieldLines::compute_lines()
    {
        return impl_->compute_lines();
    }
} // namespace orvel
