#pragma once

#include <absl/types/optional.h>

#include <Eigen/Sparse>
#include <array>
#include <vector>

#include "frame_field/detail/component_attributes.h"
#include "frame_field/frame_field_parameterization.h"
#include "frame_field/frame_matching.h"

namespace orvel
{
    class BRep;
    class FrameField;
    template <index_t dimension>
    class TetrahedralSolid;
    template <index_t dimension>
    class SolidMesh;

    namespace detail
    {
        /// Parameter change along the edge vector `edge` from a vertex of
        /// frame `frame_a` to a vertex of frame `frame_b` (matched by
        /// `matching`), in cells of size 1 / inverse_size: component i is the
        /// edge vector projected on (A_i + sign(i) B_axis(i)) / 2, the mean of
        /// A's axis i and the axis of B matched to it, both frames scaled by
        /// inverse_size.
        VESSARI_FRAME_FIELD_API std::array<double, 3> edge_parameter_offset(
            const Frame<3>& frame_a, const Frame<3>& frame_b,
            const FrameMatching& matching, const Vector<3>& edge, double inverse_size);

        /// Whether carrying the identity frame around a facet, through the
        /// matchings of each of its vertex frames to the next, leaves some
        /// axis off its place (a diagonal entry farther than 1e-6 from 1).
        VESSARI_FRAME_FIELD_API bool is_matching_singular(
            const std::array<const FrameMatching*, 3>& matchings);

        /// The first axis on which every corner lies within 1e-6 of one same
        /// integer (strictly), if any: the axis to leave out when a Block
        /// chart is reduced to a Surface (three Point<3> corners) or a
        /// Surface chart to a Line (two Point<2> corners).
        template <index_t dimension>
        VESSARI_FRAME_FIELD_API absl::optional<local_index_t> constant_integer_axis(
            const std::array<Point<dimension>, dimension>& corners);

        /// Working state of one FrameFieldParameterization::compute_parameterization
        /// call; released when the call returns or throws.
        ///
        /// Unknowns: every (vertex, axis) has a pair (x, y) standing for
        /// (cos 2 pi t, sin 2 pi t) of its parameter t. Fixed pairs (axes that
        /// follow a Surface normal, every axis of a Corner) are held at (1, 0);
        /// the others are free. Free pairs are numbered vertex-major, axis
        /// minor, skipping fixed ones, and fixed pairs likewise in a numbering
        /// of their own: pair k owns columns 2k (x) and 2k + 1 (y) of its
        /// matrix. Rows: two per edge and axis, six per edge.
        class ParameterizationContext
        {
        public:
            using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
            using Triplet = Eigen::Triplet<double, int>;

            ParameterizationContext(FrameFieldParameterization::Impl& impl, double size);

            void fix_aligned_axes();
            void assemble_matrix();
            void solve();
            void save_parameterization();

        private:
            void number_pairs(index_t nb_rows);
            void add_edge_rows();
            /// Sends one row entry of pair (vertex, axis) to the free or the
            /// fixed triplets; a fixed pair records its value (1, 0).
            void add_pair_entry(index_t vertex, local_index_t axis, int row,
                                local_index_t coordinate, double value);
            std::array<double, 3> edge_parameter_offset(
                index_t vertex_a, index_t vertex_b, const FrameMatching& matching) const;
            /// Index in edge_matchings_ of the edge from vertex_a to vertex_b.
            index_t directed_edge(index_t vertex_a, index_t vertex_b) const;

            bool is_matching_singular(index_t facet) const;
            bool is_jump_singular(index_t facet) const;
            /// b's parameters carried into a's axes (matched), and the whole
            /// numbers that bring them next to a's parameters plus the change
            /// that the frames predict along the edge (jump).
            struct ReachedParameters
            {
                std::array<double, 3> matched;
                std::array<double, 3> jump;
            };
            ReachedParameters reach(index_t vertex_a, index_t vertex_b) const;
            std::array<double, 3> edge_integer_jump(index_t vertex_a,
                                                    index_t vertex_b) const;

            void save_block_singularities();
            void save_block_parameters();
            void save_surface_parameters();
            void save_line_parameters();
            /// Corner parameters of a Block tetrahedron in the chart of its
            /// local vertex 0; unique_vertices maps the Block mesh vertices.
            CornerParameters<3> tetrahedron_corner_parameters(
                const std::vector<index_t>& unique_vertices, const SolidMesh<3>& mesh,
                index_t tetrahedron) const;

        private:
            FrameFieldParameterization::Impl& impl_;
            const FrameField& frame_field_;
            const BRep& brep_;
            const TetrahedralSolid<3>& solid_;
            std::vector<std::array<bool, 3>> fixed_axes_;
            std::vector<std::array<index_t, 3>> pair_ids_;
            std::vector<std::array<double, 3>> vertex_parameters_;
            std::vector<bool> singular_facets_;
            double inverse_size_;
            SparseMatrix free_matrix_;
            std::vector<Triplet> free_triplets_;
            SparseMatrix fixed_matrix_;
            std::vector<Triplet> fixed_triplets_;
            Eigen::VectorXd fixed_values_;
            Eigen::VectorXd free_solution_;
            // Matching of the frames and predicted parameter change along
            // every edge of the merged solid, both ways (entry 2e from the
            // edge's first vertex to its second, 2e + 1 back): computed once
            // during assembly, read again by every facet and tetrahedron
            // around the edge when the results are saved.
            std::vector<FrameMatching> edge_matchings_;
            std::vector<std::array<double, 3>> edge_offsets_;
        };
    }  // namespace detail
}  // namespace orvel
