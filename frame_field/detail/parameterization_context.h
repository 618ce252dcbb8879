#pragma once

#include <absl/types/optional.h>

#include <Eigen/Sparse>
#include <algorithm>
#include <array>
#include <vector>

#include "frame_field/detail/axis_matching.h"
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
        std::array<double, 3> edge_parameter_offset(
            const Frame<3>& frame_a, const Frame<3>& frame_b,
            const FrameMatching& matching, const Vector<3>& edge, double inverse_size);
        /// The same from the directions of both frames, in axis order.
        std::array<double, 3> edge_parameter_offset(const std::array<Vector<3>, 3>& frame_a,
                                                    const std::array<Vector<3>, 3>& frame_b,
                                                    const AxisMatching& matching,
                                                    const Vector<3>& edge, double inverse_size);

        /// Whether carrying the identity frame around a facet, through the
        /// matchings of each of its vertex frames to the next, leaves some
        /// axis off its place (a diagonal entry farther than 1e-6 from 1).
        bool is_matching_singular(
            const std::array<const FrameMatching*, 3>& matchings);
        /// The same on matchings held by value.
        bool is_matching_singular(
            const std::array<const AxisMatching*, 3>& matchings);

        /// Elements of a mesh given by `size` vertices (edges, triangular
        /// facets), found from their sorted vertices without hashing: grouped
        /// by their smallest vertex, each group listing the other vertices and
        /// the element, by increasing element. A lookup reads one short group.
        template <std::size_t size>
        class SortedTupleIndex
        {
        public:
            using Tuple = std::array<index_t, size>;

            /// sorted_tuple(element) gives the element's vertices, increasing,
            /// all below nb_vertices.
            template <typename SortedTuple>
            void build(index_t nb_vertices, index_t nb_elements, const SortedTuple& sorted_tuple)
            {
                starts_.assign(nb_vertices + 1, 0);
                for (index_t element = 0; element < nb_elements; element++)
                {
                    starts_[sorted_tuple(element)[0] + 1]++;
                }
                for (index_t vertex = 0; vertex < nb_vertices; vertex++)
                {
                    starts_[vertex + 1] += starts_[vertex];
                }
                entries_.resize(nb_elements);
                std::vector<index_t> next(starts_.begin(), starts_.end() - 1);
                for (index_t element = 0; element < nb_elements; element++)
                {
                    const auto tuple = sorted_tuple(element);
                    auto& entry = entries_[next[tuple[0]]++];
                    std::copy(tuple.begin() + 1, tuple.end(), entry.others.begin());
                    entry.element = element;
                }
            }

            /// The element with these vertices, given increasing.
            absl::optional<index_t> find(const Tuple& sorted) const
            {
                if (std::size_t{sorted[0]} + 1 >= starts_.size())
                {
                    return absl::nullopt;
                }
                for (auto entry = starts_[sorted[0]]; entry < starts_[sorted[0] + 1]; entry++)
                {
                    if (std::equal(sorted.begin() + 1, sorted.end(),
                                   entries_[entry].others.begin()))
                    {
                        return entries_[entry].element;
                    }
                }
                return absl::nullopt;
            }

        private:
            struct Entry
            {
                std::array<index_t, size - 1> others;
                index_t element;
            };
            std::vector<index_t> starts_;
            std::vector<Entry> entries_;
        };

        /// The first axis on which every corner lies within 1e-6 of one same
        /// integer (strictly), if any: the axis to leave out when a Block
        /// chart is reduced to a Surface (three Point<3> corners) or a
        /// Surface chart to a Line (two Point<2> corners).
        template <index_t dimension>
        absl::optional<local_index_t> constant_integer_axis(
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

            ParameterizationContext(FrameFieldParameterization::Impl& impl, double size);

            void fix_aligned_axes();
            void assemble_matrix();
            void solve();
            void save_parameterization();

        private:
            void number_pairs(index_t nb_rows);
            void add_edge_rows();
            /// Fills edge_matchings_ and edge_offsets_.
            void match_edges();
            /// The edges of every vertex by increasing index: those of vertex v
            /// are edges[first[v]] to edges[first[v + 1] - 1].
            struct VertexEdges
            {
                std::vector<index_t> first;
                std::vector<index_t> edges;
            };
            VertexEdges vertex_edges() const;
            /// Index in edge_matchings_ of the edge from vertex_a to vertex_b;
            /// the opposite direction is this index xor 1. Throws
            /// bad_optional_access when the solid has no such edge.
            index_t directed_edge(index_t vertex_a, index_t vertex_b) const;

            /// The facet tests, given the facet's directed edges u0 -> u1,
            /// u1 -> u2 and u2 -> u0.
            bool is_matching_singular(const std::array<index_t, 3>& directed_edges) const;
            bool is_jump_singular(const std::array<index_t, 3>& directed_edges) const;
            /// The whole numbers that bring b's parameters, carried into a's
            /// axes, next to a's parameters plus the change that the frames
            /// predict along the edge.
            std::array<double, 3> edge_integer_jump(index_t vertex_a, index_t vertex_b,
                                                    index_t directed_edge) const;
            /// b's parameters carried into a's axes (matched), and the jump
            /// of the edge from a to b.
            struct ReachedParameters
            {
                std::array<double, 3> matched;
                std::array<double, 3> jump;
            };
            ReachedParameters reach(index_t vertex_b, index_t directed_edge) const;

            void save_block_singularities();
            void save_block_parameters();
            void save_surface_parameters();
            void save_line_parameters();
            /// Corner parameters of a Block tetrahedron in the chart of its
            /// local vertex 0; unique_vertices maps the Block mesh vertices.
            CornerParameters<3> tetrahedron_corner_parameters(
                const std::vector<index_t>& unique_vertices, const SolidMesh<3>& mesh,
                index_t tetrahedron) const;
            /// The merged-solid facet whose vertices are the unique vertices
            /// of these three mesh vertices; empty for another count or when
            /// no facet has them.
            template <typename Vertices>
            absl::optional<index_t> merged_facet(const Vertices& mesh_vertices,
                                                 const std::vector<index_t>& unique_vertices) const;

        private:
            FrameFieldParameterization::Impl& impl_;
            const FrameField& frame_field_;
            const BRep& brep_;
            const TetrahedralSolid<3>& solid_;
            std::vector<std::array<bool, 3>> fixed_axes_;
            std::vector<std::array<index_t, 3>> pair_ids_;
            std::vector<std::array<double, 3>> vertex_parameters_;
            // One byte per facet, so that threads can write neighbouring flags.
            std::vector<char> singular_facets_;
            double inverse_size_;
            // Both matrices are filled column by column without a triplet
            // list (CompressedColumns), with the entries that the list would
            // hold, in its order.
            SparseMatrix free_matrix_;
            SparseMatrix fixed_matrix_;
            Eigen::VectorXd fixed_values_;
            Eigen::VectorXd free_solution_;
            // Matching of the frames and predicted parameter change along
            // every edge of the merged solid, both ways (entry 2e from the
            // edge's first vertex to its second, 2e + 1 back, the inverse of
            // 2e whenever one of them matches the axes one to one): computed
            // once during assembly, read again by every facet and tetrahedron
            // around the edge when the results are saved.
            std::vector<AxisMatching> edge_matchings_;
            std::vector<std::array<double, 3>> edge_offsets_;
            // edge_integer_jump of every directed edge, once the parameters
            // are known.
            std::vector<std::array<double, 3>> edge_jumps_;
            // Edges and facets of the merged solid by their vertices (built
            // during assembly and saving respectively).
            SortedTupleIndex<2> edge_index_;
            SortedTupleIndex<3> facet_index_;
            // Per Block in model order: whether each tetrahedron has a
            // flagged facet (from save_block_parameters on).
            std::vector<std::vector<bool>> singular_block_tetrahedra_;
        };
    }  // namespace detail
}  // namespace orvel
