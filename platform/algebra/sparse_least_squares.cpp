#include "platform/algebra/sparse_least_squares.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <omp.h>

#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
        using RowMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
        using Vector = Eigen::VectorXd;
        using Index = Eigen::Index;

        // Below this many values touched, a pass stays on the caller's thread:
        // waking the team would cost more than it saves.
        constexpr Index parallel_work = Index{1} << 15;

        // Compressed outer vectors: the columns of a column-major matrix or the
        // rows of a row-major one.
        struct Compressed
        {
            template <typename Sparse>
            static Compressed of(const Sparse& matrix)
            {
                return {matrix.outerSize(), matrix.outerIndexPtr(), matrix.innerIndexPtr(),
                    matrix.valuePtr()};
            }

            Index nb_entries() const
            {
                return outer[size];
            }

            double dot(Index vector, const double* x) const
            {
                double sum = 0.;
                for (auto k = outer[vector]; k < outer[vector + 1]; ++k)
                {
                    sum += values[k] * x[inner[k]];
                }
                return sum;
            }

            // First outer vector of part `part` out of `nb_parts` parts holding
            // about equal numbers of entries.
            Index part_begin(int part, int nb_parts) const
            {
                const auto target = nb_entries() * part / nb_parts;
                return std::lower_bound(outer, outer + size, target) - outer;
            }

            Index size;
            const int* outer;
            const int* inner;
            const double* values;
        };

        template <std::size_t nb_sums>
        using Sums = std::array<double, nb_sums>;

        // Runs body(begin, end) on one part of [0, size) per thread, the parts
        // given by split(part, nb_parts), and adds the parts' sums in part
        // order, so that a given thread count always rounds the same way.
        template <std::size_t nb_sums, typename Split, typename Body>
        Sums<nb_sums> parallel_sums(Index size, Index work, const Split& split, const Body& body)
        {
            const int nb_requested = work < parallel_work ? 1 : omp_get_max_threads();
            std::vector<Sums<nb_sums>> partial(static_cast<std::size_t>(nb_requested), Sums<nb_sums>{});
#pragma omp parallel num_threads(nb_requested)
            {
                const int part = omp_get_thread_num();
                const int nb_parts = omp_get_num_threads();
                const auto begin = part == 0 ? Index{0} : split(part, nb_parts);
                const auto end = part + 1 == nb_parts ? size : split(part + 1, nb_parts);
                partial[static_cast<std::size_t>(part)] = body(begin, end);
            }
            Sums<nb_sums> total{};
            for (const auto& sums : partial)
            {
                for (std::size_t s = 0; s < nb_sums; ++s)
                {
                    total[s] += sums[s];
                }
            }
            return total;
        }

        // Over the outer vectors of a matrix, in parts of equal entry counts.
        template <std::size_t nb_sums, typename Body>
        Sums<nb_sums> over_outer_vectors(const Compressed& matrix, const Body& body)
        {
            return parallel_sums<nb_sums>(matrix.size, matrix.nb_entries(),
                [&matrix](int part, int nb_parts) { return matrix.part_begin(part, nb_parts); },
                body);
        }

        // Over the entries of dense vectors of the given size, in equal parts.
        template <std::size_t nb_sums, typename Body>
        Sums<nb_sums> over_entries(Index size, const Body& body)
        {
            return parallel_sums<nb_sums>(size, size,
                [size](int part, int nb_parts) { return size * part / nb_parts; }, body);
        }

        template <typename Body>
        void for_entries(Index size, const Body& body)
        {
            over_entries<0>(size, [&body](Index begin, Index end) {
                body(begin, end);
                return Sums<0>{};
            });
        }

        // The inverse squared norms of the columns, 1 for an empty column.
        Vector inverse_column_norms(const Compressed& columns)
        {
            Vector inverse(columns.size);
            over_outer_vectors<0>(columns, [&](Index begin, Index end) {
                for (auto j = begin; j < end; ++j)
                {
                    double sum = 0.;
                    for (auto k = columns.outer[j]; k < columns.outer[j + 1]; ++k)
                    {
                        sum += columns.values[k] * columns.values[k];
                    }
                    inverse[j] = sum > 0. ? 1. / sum : 1.;
                }
                return Sums<0>{};
            });
            return inverse;
        }

        // AᵀA in compressed columns (also its rows, since it is symmetric), its
        // columns renumbered in breadth-first order over its graph. Neighbours
        // then get near numbers, so the gathers of each product stay in cache
        // whatever order the caller numbered its unknowns in: on an unordered
        // mesh of a million tetrahedra this halves the time of an iteration.
        class NormalMatrix
        {
        public:
            explicit NormalMatrix(const Matrix& matrix)
            {
                form(matrix);
                renumber(order_columns());
            }

            Compressed view() const
            {
                return {static_cast<Index>(outer_.size()) - 1, outer_.data(), inner_.data(),
                    values_.data()};
            }

            /// The column of A that column c of this matrix stands for.
            Index original(Index c) const
            {
                return order_[static_cast<std::size_t>(c)];
            }

        private:
            using Terms = std::vector<std::pair<int, double>>;

            // Column j of AᵀA sums a_ij times row i of A over the entries of
            // column j: the rows come from a transposed copy that lives only
            // while the product is formed.
            void form(const Matrix& matrix)
            {
                const RowMatrix by_rows = matrix;
                const auto columns = Compressed::of(matrix);
                const auto rows = Compressed::of(by_rows);
                fill(columns.size, columns.nb_entries(), [&](Index j, Terms& terms) {
                    for (auto k = columns.outer[j]; k < columns.outer[j + 1]; ++k)
                    {
                        const auto row = columns.inner[k];
                        const auto value = columns.values[k];
                        for (auto l = rows.outer[row]; l < rows.outer[row + 1]; ++l)
                        {
                            terms.emplace_back(rows.inner[l], value * rows.values[l]);
                        }
                    }
                });
            }

            // Fills order_ and returns its inverse: the new number of each column.
            std::vector<int> order_columns()
            {
                const auto size = outer_.size() - 1;
                order_.clear();
                order_.reserve(size);
                std::vector<int> ranks(size, -1);
                for (std::size_t start = 0; start < size; ++start)
                {
                    if (ranks[start] >= 0)
                    {
                        continue;
                    }
                    ranks[start] = static_cast<int>(order_.size());
                    order_.push_back(static_cast<int>(start));
                    for (auto head = order_.size() - 1; head < order_.size(); ++head)
                    {
                        const auto j = static_cast<std::size_t>(order_[head]);
                        for (auto k = outer_[j]; k < outer_[j + 1]; ++k)
                        {
                            auto& rank = ranks[static_cast<std::size_t>(inner_[k])];
                            if (rank < 0)
                            {
                                rank = static_cast<int>(order_.size());
                                order_.push_back(inner_[k]);
                            }
                        }
                    }
                }
                return ranks;
            }

            void renumber(const std::vector<int>& ranks)
            {
                NormalMatrix renumbered;
                const auto view = this->view();
                renumbered.fill(view.size, view.nb_entries(), [&](Index c, Terms& terms) {
                    const auto j = original(c);
                    for (auto k = view.outer[j]; k < view.outer[j + 1]; ++k)
                    {
                        terms.emplace_back(ranks[static_cast<std::size_t>(view.inner[k])], view.values[k]);
                    }
                });
                outer_ = std::move(renumbered.outer_);
                inner_ = std::move(renumbered.inner_);
                values_ = std::move(renumbered.values_);
            }

            NormalMatrix() = default;

            // Fills `size` columns, column c from the terms that gather(c, terms)
            // appends, sorted and with equal rows merged. Counted first, then
            // written in place, so that no second copy is ever held.
            template <typename Gather>
            void fill(Index size, Index work, const Gather& gather)
            {
                outer_.assign(static_cast<std::size_t>(size) + 1, 0);
                for_columns(size, work, gather, [this](Index c, const Terms& terms) {
                    outer_[static_cast<std::size_t>(c) + 1] = static_cast<int>(terms.size());
                });
                std::int64_t nb_entries = 0;
                for (auto& end : outer_)
                {
                    nb_entries += end;
                    if (nb_entries > std::numeric_limits<int>::max())
                    {
                        throw QuenmarException{"[solve_least_squares] The normal matrix has more "
                                               "entries than 32-bit indices can address"};
                    }
                    end = static_cast<int>(nb_entries);
                }
                inner_.resize(static_cast<std::size_t>(nb_entries));
                values_.resize(static_cast<std::size_t>(nb_entries));
                for_columns(size, work, gather, [this](Index c, const Terms& terms) {
                    auto position = static_cast<std::size_t>(outer_[static_cast<std::size_t>(c)]);
                    for (const auto& term : terms)
                    {
                        inner_[position] = term.first;
                        values_[position] = term.second;
                        ++position;
                    }
                });
            }

            template <typename Gather, typename Write>
            static void for_columns(Index size, Index work, const Gather& gather, const Write& write)
            {
                const int nb_threads = work < parallel_work ? 1 : omp_get_max_threads();
#pragma omp parallel num_threads(nb_threads)
                {
                    Terms terms;
#pragma omp for schedule(dynamic, 256)
                    for (Index c = 0; c < size; ++c)
                    {
                        terms.clear();
                        gather(c, terms);
                        merge(terms);
                        write(c, terms);
                    }
                }
            }

            static void merge(Terms& terms)
            {
                std::sort(terms.begin(), terms.end());
                std::size_t nb_merged = 0;
                for (const auto& term : terms)
                {
                    if (nb_merged > 0 && terms[nb_merged - 1].first == term.first)
                    {
                        terms[nb_merged - 1].second += term.second;
                    }
                    else
                    {
                        terms[nb_merged++] = term;
                    }
                }
                terms.resize(nb_merged);
            }

            std::vector<int> order_;
            std::vector<int> outer_;
            std::vector<int> inner_;
            std::vector<double> values_;
        };

        // The state shared by both forms: x, the normal residual Aᵀ(b − A x),
        // the search direction and the norms of the stopping test.
        class Iteration
        {
        public:
            Iteration(Vector& x, Vector inverse_norms, const LeastSquaresSettings& settings)
                : x_(x),
                  inverse_norms_(std::move(inverse_norms)),
                  normal_residual_(x.size()),
                  direction_(x.size()),
                  settings_(settings)
            {
            }

            Vector& normal_residual()
            {
                return normal_residual_;
            }

            const Vector& direction() const
            {
                return direction_;
            }

            // Starts once the normal residual is set; false when no iteration
            // is needed, the report then being final.
            bool start(double rhs_norm2, double residual_norm2)
            {
                rhs_norm2_ = rhs_norm2;
                residual_norm2_ = residual_norm2;
                if (rhs_norm2 == 0.)
                {
                    x_.setZero();
                    return false;
                }
                threshold_ = settings_.tolerance * settings_.tolerance * rhs_norm2;
                if (residual_norm2 < threshold_)
                {
                    return false;
                }
                abs_new_ = over_entries<1>(x_.size(), [this](Index begin, Index end) {
                    double sum = 0.;
                    for (auto j = begin; j < end; ++j)
                    {
                        direction_[j] = inverse_norms_[j] * normal_residual_[j];
                        sum += normal_residual_[j] * direction_[j];
                    }
                    return Sums<1>{sum};
                })[0];
                return settings_.max_iterations > 0;
            }

            double step_length(double direction_norm2) const
            {
                return abs_new_ / direction_norm2;
            }

            // After x and the normal residual moved: the stopping test, then the
            // next direction. False when the iteration is over.
            bool advance(double residual_norm2, double abs_new)
            {
                residual_norm2_ = residual_norm2;
                if (residual_norm2 < threshold_)
                {
                    return false;
                }
                const auto beta = abs_new / abs_new_;
                abs_new_ = abs_new;
                for_entries(x_.size(), [this, beta](Index begin, Index end) {
                    for (auto j = begin; j < end; ++j)
                    {
                        direction_[j] = inverse_norms_[j] * normal_residual_[j] + beta * direction_[j];
                    }
                });
                return ++iterations_ < settings_.max_iterations;
            }

            // x += alpha p, with the normal residual entries given by
            // residual(j), which may also update them; returns the two norms
            // that advance needs.
            template <typename Residual>
            Sums<2> move(double alpha, const Residual& residual)
            {
                return over_entries<2>(x_.size(), [&](Index begin, Index end) {
                    double norm2 = 0.;
                    double abs_new = 0.;
                    for (auto j = begin; j < end; ++j)
                    {
                        x_[j] += alpha * direction_[j];
                        const auto r = residual(j);
                        normal_residual_[j] = r;
                        norm2 += r * r;
                        abs_new += r * r * inverse_norms_[j];
                    }
                    return Sums<2>{norm2, abs_new};
                });
            }

            LeastSquaresReport report() const
            {
                const auto error =
                    rhs_norm2_ == 0. ? 0. : std::sqrt(residual_norm2_ / rhs_norm2_);
                return {iterations_, error, error <= settings_.tolerance};
            }

        private:
            Vector& x_;
            const Vector inverse_norms_;
            Vector normal_residual_;
            Vector direction_;
            const LeastSquaresSettings& settings_;
            double rhs_norm2_{0.};
            double residual_norm2_{0.};
            double threshold_{0.};
            double abs_new_{0.};
            index_t iterations_{0};
        };

        // Aᵀ(b − A x) is kept up to date by subtracting α Aᵀ(A p) instead of
        // recomputing it from a residual of the rows: one pass over the rows
        // fewer per iteration, and no residual vector.
        LeastSquaresReport solve_with_products(const Matrix& matrix, const Vector& rhs, Vector& x,
            const LeastSquaresSettings& settings)
        {
            const RowMatrix by_rows_copy = matrix;
            const auto rows = Compressed::of(by_rows_copy);
            const auto columns = Compressed::of(matrix);
            Iteration iteration{x, inverse_column_norms(columns), settings};
            Vector product(matrix.rows());
            over_outer_vectors<0>(rows, [&](Index begin, Index end) {
                for (auto i = begin; i < end; ++i)
                {
                    product[i] = rhs[i] - rows.dot(i, x.data());
                }
                return Sums<0>{};
            });
            auto& normal_residual = iteration.normal_residual();
            const auto norms = over_outer_vectors<2>(columns, [&](Index begin, Index end) {
                double rhs_norm2 = 0.;
                double residual_norm2 = 0.;
                for (auto j = begin; j < end; ++j)
                {
                    const auto normal_rhs = columns.dot(j, rhs.data());
                    rhs_norm2 += normal_rhs * normal_rhs;
                    normal_residual[j] = columns.dot(j, product.data());
                    residual_norm2 += normal_residual[j] * normal_residual[j];
                }
                return Sums<2>{rhs_norm2, residual_norm2};
            });
            if (!iteration.start(norms[0], norms[1]))
            {
                return iteration.report();
            }
            const auto& direction = iteration.direction();
            while (true)
            {
                const auto product_norm2 = over_outer_vectors<1>(rows, [&](Index begin, Index end) {
                    double sum = 0.;
                    for (auto i = begin; i < end; ++i)
                    {
                        product[i] = rows.dot(i, direction.data());
                        sum += product[i] * product[i];
                    }
                    return Sums<1>{sum};
                })[0];
                const auto alpha = iteration.step_length(product_norm2);
                const auto moved = iteration.move(alpha, [&](Index j) {
                    return normal_residual[j] - alpha * columns.dot(j, product.data());
                });
                if (!iteration.advance(moved[0], moved[1]))
                {
                    return iteration.report();
                }
            }
        }

        // Iterates on the unknowns in the normal matrix's order, x being read
        // and written back in the caller's.
        LeastSquaresReport solve_with_normal_matrix(const Matrix& matrix, const Vector& rhs,
            Vector& x, const LeastSquaresSettings& settings)
        {
            const auto columns = Compressed::of(matrix);
            const NormalMatrix normal_matrix_storage{matrix};
            const auto normal_matrix = normal_matrix_storage.view();
            const auto size = x.size();
            const auto inverse_norms = inverse_column_norms(columns);
            Vector ordered_x(size);
            Vector ordered_inverse_norms(size);
            for_entries(size, [&](Index begin, Index end) {
                for (auto c = begin; c < end; ++c)
                {
                    ordered_x[c] = x[normal_matrix_storage.original(c)];
                    ordered_inverse_norms[c] = inverse_norms[normal_matrix_storage.original(c)];
                }
            });
            Iteration iteration{ordered_x, std::move(ordered_inverse_norms), settings};
            auto& normal_residual = iteration.normal_residual();
            const auto norms = over_entries<2>(size, [&](Index begin, Index end) {
                double rhs_norm2 = 0.;
                double residual_norm2 = 0.;
                for (auto c = begin; c < end; ++c)
                {
                    const auto normal_rhs =
                        columns.dot(normal_matrix_storage.original(c), rhs.data());
                    rhs_norm2 += normal_rhs * normal_rhs;
                    normal_residual[c] = normal_rhs - normal_matrix.dot(c, ordered_x.data());
                    residual_norm2 += normal_residual[c] * normal_residual[c];
                }
                return Sums<2>{rhs_norm2, residual_norm2};
            });
            if (iteration.start(norms[0], norms[1]))
            {
                Vector product(size);
                const auto& direction = iteration.direction();
                while (true)
                {
                    // pᵀ AᵀA p is |A p|², the denominator of the products form.
                    const auto curvature =
                        over_outer_vectors<1>(normal_matrix, [&](Index begin, Index end) {
                            double sum = 0.;
                            for (auto c = begin; c < end; ++c)
                            {
                                product[c] = normal_matrix.dot(c, direction.data());
                                sum += direction[c] * product[c];
                            }
                            return Sums<1>{sum};
                        })[0];
                    const auto alpha = iteration.step_length(curvature);
                    const auto moved = iteration.move(
                        alpha, [&](Index c) { return normal_residual[c] - alpha * product[c]; });
                    if (!iteration.advance(moved[0], moved[1]))
                    {
                        break;
                    }
                }
            }
            for_entries(size, [&](Index begin, Index end) {
                for (auto c = begin; c < end; ++c)
                {
                    x[normal_matrix_storage.original(c)] = ordered_x[c];
                }
            });
            return iteration.report();
        }
    } // namespace

    LeastSquaresReport solve_least_squares(const Matrix& matrix, const Vector& right_hand_side,
        Vector& x, const LeastSquaresSettings& settings)
    {
        if (right_hand_side.size() != matrix.rows() || x.size() != matrix.cols())
        {
            throw QuenmarException{"[solve_least_squares] A system of ", matrix.rows(), " rows and ",
                matrix.cols(), " columns cannot take a right-hand side of ",
                right_hand_side.size(), " values and a solution of ", x.size()};
        }
        if (!matrix.isCompressed())
        {
            Matrix compressed = matrix;
            compressed.makeCompressed();
            return solve_least_squares(compressed, right_hand_side, x, settings);
        }
        if (settings.normal_operator == NormalOperator::normal_matrix)
        {
            return solve_with_normal_matrix(matrix, right_hand_side, x, settings);
        }
        return solve_with_products(matrix, right_hand_side, x, settings);
    }
} // namespace orvel
