#include "frame_field/detail/parameterization_context.h"

#include <Eigen/IterativeLinearSolvers>
#include <cmath>

#include "frame_field/detail/band4_harmonics.h"
#include "frame_field/detail/frame_field_parameterization_impl.h"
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
            // Axis i of A is averaged with the axis of B matched to it, signed:
            // sign(i) B_axis(i). (The frame form of apply places B's axis i at
            // axis(i) instead, which is the same only when the matching is its
            // own inverse; a quarter-turn matching would cancel the two axes.)
            std::array<double, 3> offset;
            for (local_index_t i = 0; i < 3; i++)
            {
                const auto matched =
                    frame_b.direction(matching.axis(i)) * static_cast<double>(matching.sign(i));
                offset[i] = (frame_a.direction(i) + matched).dot(edge) * inverse_size / 2.;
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
            // Axes that follow a Surface normal (signed dot product, as
            // computed: an axis against the normal stays free).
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
                        if (frame.direction(axis).dot(*normal) > normal_alignment_cosine)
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
            free_matrix_.setFromTriplets(free_triplets_.begin(), free_triplets_.end());
            fixed_matrix_.setFromTriplets(fixed_triplets_.begin(), fixed_triplets_.end());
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
            // An edge adds twelve entries over its six rows, split between the
            // two lists.
            free_triplets_.reserve(3 * static_cast<std::size_t>(nb_rows));
            fixed_triplets_.reserve(3 * static_cast<std::size_t>(nb_rows));
            free_solution_ = Eigen::VectorXd::Zero(2 * nb_free);
            fixed_values_ = Eigen::VectorXd::Zero(2 * nb_fixed);
        }

        void ParameterizationContext::add_pair_entry(index_t vertex, local_index_t axis,
                                                     int row, local_index_t coordinate,
                                                     double value)
        {
            const auto column =
                static_cast<int>(2 * pair_ids_[vertex][axis] + coordinate);
            if (fixed_axes_[vertex][axis])
            {
                fixed_triplets_.emplace_back(row, column, value);
                const auto first = column - coordinate;
                fixed_values_[first] = 1.;
                fixed_values_[first + 1] = 0.;
            }
            else
            {
                free_triplets_.emplace_back(row, column, value);
            }
        }

        void ParameterizationContext::add_edge_rows()
        {
            // For axis h of a, matched to axis m of b with sign sigma, and
            // theta = 2 pi delta_h:
            //   row r:     cos(theta) x_a - sin(theta) y_a - x_b         = 0
            //   row r + 1: sin(theta) x_a + cos(theta) y_a - sigma * y_b = 0
            // a's pair turned by theta equals b's matched pair, its y negated
            // when the matched direction is reversed.
            constexpr double pi = 3.14159265358979323846;
            const auto& edges = solid_.edges();
            edge_matchings_.reserve(2 * static_cast<std::size_t>(edges.nb_edges()));
            edge_offsets_.reserve(2 * static_cast<std::size_t>(edges.nb_edges()));
            int row{0};
            for (index_t edge = 0; edge < edges.nb_edges(); edge++)
            {
                const auto& vertices = edges.edge_vertices(edge);
                const auto a = vertices[0];
                const auto b = vertices[1];
                auto matching =
                    match_frames(frame_field_.frame(a), frame_field_.frame(b));
                const auto offset = edge_parameter_offset(a, b, matching);
                for (local_index_t h = 0; h < 3; h++)
                {
                    const double theta = (2. * offset[h]) * pi;
                    const double c = std::cos(theta);
                    const double s = std::sin(theta);
                    add_pair_entry(a, h, row, 0, c);
                    add_pair_entry(a, h, row, 1, -s);
                    add_pair_entry(a, h, row + 1, 0, s);
                    add_pair_entry(a, h, row + 1, 1, c);
                    const auto m = matching.axis(h);
                    add_pair_entry(b, m, row, 0, -1.);
                    add_pair_entry(b, m, row + 1, 1,
                                   -static_cast<double>(matching.sign(h)));
                    row += 2;
                }
                edge_matchings_.push_back(std::move(matching));
                edge_offsets_.push_back(offset);
                auto backward =
                    match_frames(frame_field_.frame(b), frame_field_.frame(a));
                edge_offsets_.push_back(edge_parameter_offset(b, a, backward));
                edge_matchings_.push_back(std::move(backward));
            }
        }

        index_t ParameterizationContext::directed_edge(index_t vertex_a,
                                                       index_t vertex_b) const
        {
            const auto& edges = solid_.edges();
            const auto edge = edges.edge_from_vertices({{vertex_a, vertex_b}}).value();
            return 2 * edge + (edges.edge_vertices(edge)[0] == vertex_a ? 0 : 1);
        }

        std::array<double, 3> ParameterizationContext::edge_parameter_offset(
            index_t vertex_a, index_t vertex_b, const FrameMatching& matching) const
        {
            return detail::edge_parameter_offset(
                frame_field_.frame(vertex_a), frame_field_.frame(vertex_b), matching,
                Vector<3>{solid_.point(vertex_a), solid_.point(vertex_b)}, inverse_size_);
        }

        void ParameterizationContext::solve()
        {
            Logger::log_trace("[FrameFieldParameterization] Solving");
            Eigen::LeastSquaresConjugateGradient<SparseMatrix> solver;
            solver.setTolerance(1e-6);
            solver.setMaxIterations(static_cast<index_t>(10u * solid_.nb_vertices()));
            solver.compute(free_matrix_);
            if (solver.info() != Eigen::Success)
            {
                throw QuenmarException{
                    "[FrameFieldParameterization::solve] Decomposition failed"};
            }
            free_solution_ = solver.solve(fixed_values_);
            if (solver.info() != Eigen::Success)
            {
                throw QuenmarException{
                    "[FrameFieldParameterization::solve] Solving failed"};
            }
            Logger::log_trace("[FrameFieldParameterization] Solved in ",
                              solver.iterations(), " iterations, relative error ",
                              solver.error());
        }
    }  // namespace detail
}  // namespace orvel
