#include "frame_field/detail/parameterization_context.h"

#include <cmath>
#include <numeric>

#include "frame_field/detail/band4_harmonics.h"
#include "frame_field/detail/compressed_columns.h"
#include "frame_field/detail/frame_field_parameterization_impl.h"
#include "platform/algebra/sparse_least_squares.h"
#include "platform/basic/detail/parallel_blocks.h"
#include "platform/basic/logger.h"
#include "platform/mesh/solid_edges.h"
#include "platform/mesh/solid_facets.h"

namespace orvel
{
    namespace detail
    {
        std::array<double, 3> edge_parameter_offset(const Frame<3>& frame_a,
                                                    const Frame<3>& frame_b,
                                                    const FrameMatching& matching,
                                                    const Vector<3>& edge,
                                                    double inverse_size)
        {
            return edge_parameter_offset(frame_directions(frame_a), frame_directions(frame_b),
                                         AxisMatching{matching}, edge, inverse_size);
        }

        std::array<double, 3> edge_parameter_offset(const std::array<Vector<3>, 3>& frame_a,
                                                    const std::array<Vector<3>, 3>& frame_b,
                                                    const AxisMatching& matching,
                                                    const Vector<3>& edge,
                                                    double inverse_size)
        {
            // Axis i of A is averaged with the axis of B matched to it, signed:
            // sign(i) B_axis(i). (The frame form of apply places B's axis i at
            // axis(i) instead, which is the same only when the matching is its
            // own inverse; a quarter-turn matching would cancel the two axes.)
            std::array<double, 3> offset;
            for (local_index_t i = 0; i < 3; i++)
            {
                const auto matched =
                    frame_b[matching.axis[i]] * static_cast<double>(matching.sign[i]);
                offset[i] = (frame_a[i] + matched).dot(edge) * inverse_size / 2.;
            }
            return offset;
        }

        ParameterizationContext::ParameterizationContext(
            FrameFieldParameterization::Impl& impl, double size)
            : impl_(impl),
              frame_field_(impl.frame_field),
              brep_(impl.brep),
              solid_(impl.solid),
              fixed_axes_(solid_.nb_vertices(), {{false, false, false}}),
              pair_ids_(solid_.nb_vertices()),
              vertex_parameters_(
                  solid_.nb_vertices(),
                  {{fixed_pair_parameter, fixed_pair_parameter, fixed_pair_parameter}}),
              singular_facets_(solid_.facets().nb_facets(), false),
              inverse_size_(1. / size)
        {
        }

        void ParameterizationContext::fix_aligned_axes()
        {
            // Axes that follow a Surface normal, either way round: a frame
            // axis has no sign, so the dot product counts by its absolute
            // value (vectors as they are, strict comparison, NaN holds
            // nothing). A held pair sits at (1, 0), parameter 0, which a
            // reversed axis (t -> -t) leaves in place: the edge rows, the
            // jumps and the corner parameters treat a held axis the same
            // whichever way it points.
            for (const auto& surface : brep_.surfaces())
            {
                const auto& mesh = surface.get_mesh();
                for (index_t vertex = 0; vertex < mesh.nb_vertices(); vertex++)
                {
                    const auto normal = mesh.polygon_vertex_normal(vertex);
                    if (!normal)
                    {
                        continue;
                    }
                    const auto unique =
                        brep_.unique_vertex({surface.component_id(), vertex});
                    const auto& frame = frame_field_.frame(unique);
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        if (std::fabs(frame.direction(axis).dot(*normal)) >
                            normal_alignment_cosine)
                        {
                            fixed_axes_[unique][axis] = true;
                        }
                    }
                }
            }
            // Corners sit on integer points.
            for (const auto& corner : brep_.corners())
            {
                const auto unique = brep_.unique_vertex({corner.component_id(), 0});
                fixed_axes_[unique] = {{true, true, true}};
            }
        }

        void ParameterizationContext::assemble_matrix()
        {
            Logger::log_trace("[FrameFieldParameterization] Assembling matrix");
            const index_t nb_rows = 6 * solid_.edges().nb_edges();
            number_pairs(nb_rows);
            add_edge_rows();
            // Fixed pairs move to the right-hand side: -fixed_matrix * fixed_values.
            Eigen::VectorXd right_hand_side = Eigen::VectorXd::Zero(nb_rows);
            for (int column = 0; column < fixed_matrix_.outerSize(); column++)
            {
                for (SparseMatrix::InnerIterator entry(fixed_matrix_, column); entry;
                     ++entry)
                {
                    right_hand_side[entry.row()] -= fixed_values_[column] * entry.value();
                }
            }
            fixed_values_ = std::move(right_hand_side);
        }

        void ParameterizationContext::number_pairs(index_t nb_rows)
        {
            index_t nb_free{0};
            index_t nb_fixed{0};
            for (index_t vertex = 0; vertex < solid_.nb_vertices(); vertex++)
            {
                for (local_index_t axis = 0; axis < 3; axis++)
                {
                    pair_ids_[vertex][axis] =
                        fixed_axes_[vertex][axis] ? nb_fixed++ : nb_free++;
                }
            }
            free_matrix_.resize(nb_rows, 2 * nb_free);
            fixed_matrix_.resize(nb_rows, 2 * nb_fixed);
            free_solution_ = Eigen::VectorXd::Zero(2 * nb_free);
            fixed_values_ = Eigen::VectorXd::Zero(2 * nb_fixed);
        }

        void ParameterizationContext::add_edge_rows()
        {
            // For axis h of a, matched to axis m of b with sign sigma, and
            // theta = 2 pi delta_h:
            //   row r:     cos(theta) x_a - sin(theta) y_a - x_b         = 0
            //   row r + 1: sin(theta) x_a + cos(theta) y_a - sigma * y_b = 0
            // a's pair turned by theta equals b's matched pair, its y negated
            // when the matched direction is reversed.
            //
            // The entries go straight into the compressed columns of the free
            // or the fixed matrix: the frames of every edge are matched, the
            // entries of every column counted, then placed. Counting and
            // placing go vertex by vertex, each vertex over its edges by
            // increasing index: a vertex owns the columns of its pairs, so
            // vertices can be done on several threads, each column still
            // receiving its rows in order.
            constexpr double pi = 3.14159265358979323846;
            const auto& edges = solid_.edges();
            const auto nb_edges = edges.nb_edges();
            const auto nb_vertices = solid_.nb_vertices();
            // Edge vertices are stored smaller first.
            edge_index_.build(nb_vertices, nb_edges,
                              [&edges](index_t edge) { return edges.edge_vertices(edge); });
            match_edges();
            CompressedColumns<double, int> free_columns{free_matrix_};
            CompressedColumns<double, int> fixed_columns{fixed_matrix_};
            // Pair (vertex, axis) owns columns 2k (x) and 2k + 1 (y) of its matrix.
            struct PairColumns
            {
                CompressedColumns<double, int>* columns;
                int x;
            };
            const auto pair_of = [&](index_t vertex, local_index_t axis)
            {
                return PairColumns{fixed_axes_[vertex][axis] ? &fixed_columns : &free_columns,
                                   static_cast<int>(2 * pair_ids_[vertex][axis])};
            };
            const auto incident = vertex_edges();
            // Rows r and r + 1 of axis h of an edge: both columns of its first
            // vertex's pair h get both rows, those of the second vertex's
            // matched pair one row each.
            const auto for_vertex_rows = [&](index_t vertex, const auto& first_vertex_rows,
                                             const auto& second_vertex_rows)
            {
                for (auto k = incident.first[vertex]; k < incident.first[vertex + 1]; k++)
                {
                    const auto edge = incident.edges[k];
                    const auto& vertices = edges.edge_vertices(edge);
                    auto row = static_cast<int>(6 * edge);
                    for (local_index_t h = 0; h < 3; h++)
                    {
                        if (vertices[0] == vertex)
                        {
                            first_vertex_rows(edge, h, row);
                        }
                        if (vertices[1] == vertex)
                        {
                            second_vertex_rows(edge, h, row);
                        }
                        row += 2;
                    }
                }
            };
            for_each_index(nb_vertices,
                           [&](index_t vertex)
                           {
                               const auto count = [&](local_index_t axis, int nb_entries)
                               {
                                   const auto pair = pair_of(vertex, axis);
                                   pair.columns->count(pair.x, nb_entries);
                                   pair.columns->count(pair.x + 1, nb_entries);
                               };
                               for_vertex_rows(
                                   vertex, [&](index_t, local_index_t h, int) { count(h, 2); },
                                   [&](index_t edge, local_index_t h, int)
                                   { count(edge_matchings_[2 * edge].axis[h], 1); });
                           });
            free_columns.start();
            fixed_columns.start();
            for_each_index(
                nb_vertices,
                [&](index_t vertex)
                {
                    // A fixed pair also records its value (1, 0).
                    for (local_index_t axis = 0; axis < 3; axis++)
                    {
                        if (fixed_axes_[vertex][axis])
                        {
                            const auto column = 2 * pair_ids_[vertex][axis];
                            fixed_values_[column] = 1.;
                            fixed_values_[column + 1] = 0.;
                        }
                    }
                    for_vertex_rows(
                        vertex,
                        [&](index_t edge, local_index_t h, int row)
                        {
                            const double theta = (2. * edge_offsets_[2 * edge][h]) * pi;
                            const double c = std::cos(theta);
                            const double s = std::sin(theta);
                            const auto pair = pair_of(vertex, h);
                            pair.columns->add(row, pair.x, c);
                            pair.columns->add(row, pair.x + 1, -s);
                            pair.columns->add(row + 1, pair.x, s);
                            pair.columns->add(row + 1, pair.x + 1, c);
                        },
                        [&](index_t edge, local_index_t h, int row)
                        {
                            const auto& matching = edge_matchings_[2 * edge];
                            const auto pair = pair_of(vertex, matching.axis[h]);
                            pair.columns->add(row, pair.x, -1.);
                            pair.columns->add(row + 1, pair.x + 1,
                                              -static_cast<double>(matching.sign[h]));
                        });
                });
        }

        void ParameterizationContext::match_edges()
        {
            // Each frame is normalised once for all the matchings of its
            // edges. A frame that cannot be normalised is left to
            // match_frames, which throws on the first edge that meets it.
            // Their directions are also copied out once for the offsets.
            const auto nb_vertices = solid_.nb_vertices();
            std::vector<std::array<Vector<3>, 3>> frames(nb_vertices);
            std::vector<std::array<Vector<3>, 3>> unit_frames(nb_vertices);
            std::vector<char> normalised(nb_vertices, false);
            for_each_index(nb_vertices,
                           [&](index_t vertex)
                           {
                               frames[vertex] = frame_directions(frame_field_.frame(vertex));
                               try
                               {
                                   unit_frames[vertex] =
                                       unit_directions(frame_field_.frame(vertex));
                                   normalised[vertex] = true;
                               }
                               catch (const QuenmarException&)
                               {
                               }
                           });
            const auto& edges = solid_.edges();
            edge_matchings_.resize(2 * static_cast<std::size_t>(edges.nb_edges()));
            edge_offsets_.resize(edge_matchings_.size());
            const auto match = [&](index_t a, index_t b)
            {
                return normalised[a] && normalised[b]
                           ? match_unit_directions(unit_frames[a], unit_frames[b])
                           : AxisMatching{match_frames(frame_field_.frame(a),
                                                       frame_field_.frame(b))};
            };
            const auto set_edge = [&](index_t a, index_t b, index_t directed,
                                      const AxisMatching& matching)
            {
                edge_matchings_[directed] = matching;
                edge_offsets_[directed] =
                    edge_parameter_offset(frames[a], frames[b], matching,
                                          Vector<3>{solid_.point(a), solid_.point(b)},
                                          inverse_size_);
            };
            for_each_index(edges.nb_edges(),
                           [&](index_t edge)
                           {
                               const auto& vertices = edges.edge_vertices(edge);
                               // One matching per edge, the way back its
                               // inverse, so that no flag depends on the way
                               // an edge is walked: frames about 45 degrees
                               // apart tie, rounding settles each way on its
                               // own and may match two axes to one, leaving
                               // a tetrahedron with one singular facet. The
                               // way of the rows is kept when it matches the
                               // axes one to one; when neither way does, each
                               // keeps its own.
                               auto forward = match(vertices[0], vertices[1]);
                               AxisMatching backward;
                               if (const auto inverse = inverse_matching(forward))
                               {
                                   backward = *inverse;
                               }
                               else
                               {
                                   backward = match(vertices[1], vertices[0]);
                                   if (const auto inverse = inverse_matching(backward))
                                   {
                                       forward = *inverse;
                                   }
                               }
                               set_edge(vertices[0], vertices[1], 2 * edge, forward);
                               set_edge(vertices[1], vertices[0], 2 * edge + 1, backward);
                           });
        }

        ParameterizationContext::VertexEdges ParameterizationContext::vertex_edges() const
        {
            const auto& edges = solid_.edges();
            VertexEdges incident;
            incident.first.assign(solid_.nb_vertices() + 1, 0);
            const auto for_edge_ends = [&edges](const auto& visit)
            {
                for (index_t edge = 0; edge < edges.nb_edges(); edge++)
                {
                    const auto& vertices = edges.edge_vertices(edge);
                    visit(edge, vertices[0]);
                    if (vertices[1] != vertices[0])
                    {
                        visit(edge, vertices[1]);
                    }
                }
            };
            for_edge_ends([&incident](index_t, index_t vertex) { incident.first[vertex + 1]++; });
            std::partial_sum(incident.first.begin(), incident.first.end(),
                             incident.first.begin());
            incident.edges.resize(incident.first.back());
            std::vector<index_t> next(incident.first.begin(), incident.first.end() - 1);
            for_edge_ends([&](index_t edge, index_t vertex)
                          { incident.edges[next[vertex]++] = edge; });
            return incident;
        }

        index_t ParameterizationContext::directed_edge(index_t vertex_a,
                                                       index_t vertex_b) const
        {
            const bool forward = vertex_a < vertex_b;
            const auto edge =
                edge_index_
                    .find(forward ? std::array<index_t, 2>{{vertex_a, vertex_b}}
                                  : std::array<index_t, 2>{{vertex_b, vertex_a}})
                    .value();
            return 2 * edge + (forward ? 0 : 1);
        }

        void ParameterizationContext::solve()
        {
            Logger::log_trace("[FrameFieldParameterization] Solving");
            free_solution_ = Eigen::VectorXd::Zero(free_matrix_.cols());
            const auto report =
                solve_least_squares(free_matrix_, fixed_values_, free_solution_,
                                    {1e-6, static_cast<index_t>(10u * solid_.nb_vertices()),
                                     "FrameFieldParameterization::solve"});
            if (!report.converged)
            {
                throw QuenmarException{
                    "[FrameFieldParameterization::solve] Solving failed: ", report.failure};
            }
            Logger::log_trace("[FrameFieldParameterization] Solved in ",
                              report.iterations, " iterations, relative error ",
                              report.error);
        }
    }  // namespace detail
}  // namespace orvel
