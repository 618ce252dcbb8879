#include "platform/algebra/sparse_least_squares.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <omp.h>

#include "platform/algebra/packed_sparse_matrix.h"
#include "platform/algebra/thread_barrier.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
        using RowMatrix = Eigen::SparseMatrix<double, Eigen::RowMajor, int>;
        using Vector = Eigen::VectorXd;
        using Index = Eigen::Index;
        using PackedVectors = detail::PackedSparseMatrix::Vectors;

        // Below this many values touched, a pass stays on the first thread:
        // sharing it would cost more than it saves.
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

            Index size() const
            {
                return nb_vectors;
            }

            Index nb_entries() const
            {
                return outer[nb_vectors];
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

            // Reads in any order, as PackedVectors::reader reads in increasing
            // order from a first vector on.
            const Compressed& reader(Index) const
            {
                return *this;
            }

            Index part_begin(int part, int nb_parts) const
            {
                return detail::balanced_part_begin(outer, nb_vectors, part, nb_parts);
            }

            Index nb_vectors;
            const int* outer;
            const int* inner;
            const double* values;
        };

        template <std::size_t nb_sums>
        using Sums = std::array<double, nb_sums>;

        // The OpenMP threads of one solve. Each runs the whole iteration, every
        // pass on its own part, and the parts' sums are added in part order
        // after a barrier, so that a given thread count always rounds the same
        // way. One parallel region for the whole solve: a region per pass would
        // wake the threads several times per iteration.
        class Team
        {
        public:
            explicit Team(int size)
                : size_(size), barrier_(size), slots_(2 * static_cast<std::size_t>(size))
            {
            }

            int size() const
            {
                return size_;
            }

            // Publishes the sums of a part, waits for the other parts, and
            // returns the total. Two sets of slots alternate, so that a part
            // that goes on to the next total never overwrites sums that another
            // is still adding: between two uses of a set lies a barrier.
            template <std::size_t nb_sums>
            Sums<nb_sums> combine(int part, int& set, const Sums<nb_sums>& sums)
            {
                const auto first = static_cast<std::size_t>(set * size_);
                auto& own = slots_[first + static_cast<std::size_t>(part)];
                std::copy(sums.begin(), sums.end(), own.sums.begin());
                barrier_.wait();
                Sums<nb_sums> total{};
                for (int other = 0; other < size_; ++other)
                {
                    const auto& slot = slots_[first + static_cast<std::size_t>(other)];
                    for (std::size_t s = 0; s < nb_sums; ++s)
                    {
                        total[s] += slot.sums[s];
                    }
                }
                set = 1 - set;
                return total;
            }

        private:
            // A cache line per part, so that parts do not write to each other's.
            struct alignas(64) Slot
            {
                std::array<double, 2> sums;
            };

            const int size_;
            detail::ThreadBarrier barrier_;
            std::vector<Slot> slots_;
        };

        // One thread of a team.
        class Member
        {
        public:
            Member(Team& team, int part) : team_(team), part_(part) {}

            bool first() const
            {
                return part_ == 0;
            }

            // Runs body(begin, end) on this thread's part of [0, size), the
            // parts given by split(part, nb_parts), then waits for the other
            // parts and returns the sums of all parts. A pass of little work
            // runs on the first thread alone.
            template <std::size_t nb_sums, typename Split, typename Body>
            Sums<nb_sums> over(Index size, Index work, const Split& split, const Body& body)
            {
                const int nb_parts = work < parallel_work ? 1 : team_.size();
                Sums<nb_sums> sums{};
                if (part_ < nb_parts)
                {
                    const auto begin = part_ == 0 ? Index{0} : split(part_, nb_parts);
                    const auto end = part_ + 1 == nb_parts ? size : split(part_ + 1, nb_parts);
                    sums = body(begin, end);
                }
                return team_.combine(part_, set_, sums);
            }

        private:
            Team& team_;
            const int part_;
            int set_{0};
        };

        // Runs run(member) on every thread of a new team.
        template <typename Run>
        void run_team(Index work, const Run& run)
        {
            const int nb_requested = work < parallel_work ? 1 : omp_get_max_threads();
            std::unique_ptr<Team> team;
#pragma omp parallel num_threads(nb_requested)
            {
#pragma omp single
                team.reset(new Team{omp_get_num_threads()});
                Member member{*team, omp_get_thread_num()};
                run(member);
            }
        }

        // Over the outer vectors of a matrix, in parts of equal entry counts.
        template <std::size_t nb_sums, typename Vectors, typename Body>
        Sums<nb_sums> over_outer_vectors(Member& member, const Vectors& matrix, const Body& body)
        {
            return member.over<nb_sums>(matrix.size(), matrix.nb_entries(),
                [&matrix](int part, int nb_parts) { return matrix.part_begin(part, nb_parts); },
                body);
        }

        // Over the entries of dense vectors of the given size, in equal parts.
        template <std::size_t nb_sums, typename Body>
        Sums<nb_sums> over_entries(Member& member, Index size, const Body& body)
        {
            return member.over<nb_sums>(size, size,
                [size](int part, int nb_parts) { return size * part / nb_parts; }, body);
        }

        template <typename Body>
        void for_entries(Member& member, Index size, const Body& body)
        {
            over_entries<0>(member, size, [&body](Index begin, Index end) {
                body(begin, end);
                return Sums<0>{};
            });
        }

        // The inverse squared norm of a column, 1 for an empty column: the
        // preconditioner.
        double inverse_column_norm(const Compressed& columns, Index j)
        {
            double sum = 0.;
            for (auto k = columns.outer[j]; k < columns.outer[j + 1]; ++k)
            {
                sum += columns.values[k] * columns.values[k];
            }
            return sum > 0. ? 1. / sum : 1.;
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
                fill(columns.nb_vectors, columns.nb_entries(), [&](Index j, Terms& terms) {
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
                renumbered.fill(view.nb_vectors, view.nb_entries(), [&](Index c, Terms& terms) {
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

        // The progress of the iteration, which every thread of the team
        // follows in its own copy since all compute the same totals.
        struct Progress
        {
            double rhs_norm2{0.};
            double residual_norm2{0.};
            double threshold{0.};
            double abs_new{0.};
            index_t iterations{0};
        };

        // The state shared by both forms: x, the normal residual Aᵀ(b − A x),
        // the search direction and the preconditioner.
        class Iteration
        {
        public:
            Iteration(Vector& x, const Vector& inverse_norms, const LeastSquaresSettings& settings)
                : x_(x),
                  inverse_norms_(inverse_norms),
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
            bool start(Member& member, Progress& progress, const Sums<2>& norms)
            {
                progress.rhs_norm2 = norms[0];
                progress.residual_norm2 = norms[1];
                if (progress.rhs_norm2 == 0.)
                {
                    for_entries(member, x_.size(), [this](Index begin, Index end) {
                        x_.segment(begin, end - begin).setZero();
                    });
                    return false;
                }
                progress.threshold = settings_.tolerance * settings_.tolerance * progress.rhs_norm2;
                if (progress.residual_norm2 < progress.threshold)
                {
                    return false;
                }
                const auto first_direction = [this](Index begin, Index end) {
                    double sum = 0.;
                    for (auto j = begin; j < end; ++j)
                    {
                        direction_[j] = inverse_norms_[j] * normal_residual_[j];
                        sum += normal_residual_[j] * direction_[j];
                    }
                    return Sums<1>{sum};
                };
                progress.abs_new = over_entries<1>(member, x_.size(), first_direction)[0];
                return settings_.max_iterations > 0;
            }

            // Sets the normal residual entries to residual(j), residual being
            // made for each part by residual_from(begin); returns |r|² and
            // rᵀ M r, M the preconditioner.
            template <typename ResidualFrom>
            Sums<2> update_residual(Member& member, const ResidualFrom& residual_from)
            {
                return over_entries<2>(member, x_.size(), [&](Index begin, Index end) {
                    auto residual = residual_from(begin);
                    double norm2 = 0.;
                    double abs_new = 0.;
                    for (auto j = begin; j < end; ++j)
                    {
                        const auto r = residual(j);
                        normal_residual_[j] = r;
                        norm2 += r * r;
                        abs_new += r * r * inverse_norms_[j];
                    }
                    return Sums<2>{norm2, abs_new};
                });
            }

            // After the normal residual moved by the step alpha: x += alpha p,
            // then the stopping test and the next direction, in one pass. False
            // when the iteration is over.
            bool advance(Member& member, Progress& progress, double alpha, const Sums<2>& norms)
            {
                progress.residual_norm2 = norms[0];
                if (progress.residual_norm2 < progress.threshold)
                {
                    for_entries(member, x_.size(), [&](Index begin, Index end) {
                        for (auto j = begin; j < end; ++j)
                        {
                            x_[j] += alpha * direction_[j];
                        }
                    });
                    return false;
                }
                const auto beta = norms[1] / progress.abs_new;
                progress.abs_new = norms[1];
                for_entries(member, x_.size(), [&](Index begin, Index end) {
                    for (auto j = begin; j < end; ++j)
                    {
                        x_[j] += alpha * direction_[j];
                        direction_[j] =
                            inverse_norms_[j] * normal_residual_[j] + beta * direction_[j];
                    }
                });
                return ++progress.iterations < settings_.max_iterations;
            }

            LeastSquaresReport report(const Progress& progress) const
            {
                const auto error = progress.rhs_norm2 == 0.
                                       ? 0.
                                       : std::sqrt(progress.residual_norm2 / progress.rhs_norm2);
                return {progress.iterations, error, error <= settings_.tolerance};
            }

        private:
            Vector& x_;
            const Vector& inverse_norms_;
            Vector normal_residual_;
            Vector direction_;
            const LeastSquaresSettings& settings_;
        };

        // The conjugate-gradient iteration on a team, the form giving the
        // normal residual at x, the curvature |A p|² along the direction, and
        // the residual update; work is that of the largest pass.
        template <typename Form>
        LeastSquaresReport iterate(Form& form, Index work, const LeastSquaresSettings& settings)
        {
            Iteration iteration{form.unknowns(), form.inverse_norms(), settings};
            LeastSquaresReport report{};
            run_team(work, [&](Member& member) {
                Progress progress;
                const auto start_norms = form.start(member, iteration.normal_residual());
                if (iteration.start(member, progress, start_norms))
                {
                    while (true)
                    {
                        const auto alpha =
                            progress.abs_new / form.curvature(member, iteration.direction());
                        const auto norms = iteration.update_residual(member, [&](Index begin) {
                            return form.residual(begin, alpha, iteration.normal_residual());
                        });
                        if (!iteration.advance(member, progress, alpha, norms))
                        {
                            break;
                        }
                    }
                }
                form.finish(member);
                if (member.first())
                {
                    report = iteration.report(progress);
                }
            });
            return report;
        }

        // A p on the rows, then Aᵀ(A p) on the columns, each in a storage
        // that reads its vectors through reader(first).dot(vector, x). The
        // normal residual Aᵀ(b − A x) is kept up to date by subtracting
        // α Aᵀ(A p) instead of recomputing it from a residual of the rows: one
        // pass over the rows fewer per iteration, and no residual vector.
        template <typename Vectors>
        class ProductsForm
        {
        public:
            ProductsForm(const Matrix& matrix, const Vectors& rows, const Vectors& columns,
                const Vector& rhs, Vector& x)
                : plain_columns_(Compressed::of(matrix)),
                  rows_(rows),
                  columns_(columns),
                  rhs_(rhs),
                  x_(x),
                  inverse_norms_(x.size()),
                  product_(matrix.rows())
            {
            }

            Vector& unknowns()
            {
                return x_;
            }

            const Vector& inverse_norms() const
            {
                return inverse_norms_;
            }

            // The preconditioner, b − A x, then Aᵀ(b − A x) with |Aᵀ b|² and
            // its own squared norm.
            Sums<2> start(Member& member, Vector& normal_residual)
            {
                over_outer_vectors<0>(member, plain_columns_, [&](Index begin, Index end) {
                    for (auto j = begin; j < end; ++j)
                    {
                        inverse_norms_[j] = inverse_column_norm(plain_columns_, j);
                    }
                    return Sums<0>{};
                });
                over_outer_vectors<0>(member, rows_, [&](Index begin, Index end) {
                    auto rows = rows_.reader(begin);
                    for (auto i = begin; i < end; ++i)
                    {
                        product_[i] = rhs_[i] - rows.dot(i, x_.data());
                    }
                    return Sums<0>{};
                });
                return over_outer_vectors<2>(member, columns_, [&](Index begin, Index end) {
                    auto rhs_columns = columns_.reader(begin);
                    auto columns = columns_.reader(begin);
                    double rhs_norm2 = 0.;
                    double residual_norm2 = 0.;
                    for (auto j = begin; j < end; ++j)
                    {
                        const auto normal_rhs = rhs_columns.dot(j, rhs_.data());
                        rhs_norm2 += normal_rhs * normal_rhs;
                        normal_residual[j] = columns.dot(j, product_.data());
                        residual_norm2 += normal_residual[j] * normal_residual[j];
                    }
                    return Sums<2>{rhs_norm2, residual_norm2};
                });
            }

            // A p and |A p|².
            double curvature(Member& member, const Vector& direction)
            {
                return over_outer_vectors<1>(member, rows_, [&](Index begin, Index end) {
                    auto rows = rows_.reader(begin);
                    double sum = 0.;
                    for (auto i = begin; i < end; ++i)
                    {
                        product_[i] = rows.dot(i, direction.data());
                        sum += product_[i] * product_[i];
                    }
                    return Sums<1>{sum};
                })[0];
            }

            // The moved normal residual r − α Aᵀ(A p), from column `first` on.
            auto residual(Index first, double alpha, const Vector& normal_residual)
            {
                return [this, alpha, &normal_residual, columns = columns_.reader(first)](
                           Index j) mutable {
                    return normal_residual[j] - alpha * columns.dot(j, product_.data());
                };
            }

            void finish(Member&) const {}

        private:
            const Compressed plain_columns_;
            const Vectors& rows_;
            const Vectors& columns_;
            const Vector& rhs_;
            Vector& x_;
            Vector inverse_norms_;
            Vector product_;
        };

        // AᵀA formed once, the iteration running on the unknowns in its order,
        // x being read and written back in the caller's.
        class NormalForm
        {
        public:
            NormalForm(const Matrix& matrix, const Vector& rhs, Vector& x)
                : columns_(Compressed::of(matrix)),
                  normal_matrix_storage_(matrix),
                  normal_matrix_(normal_matrix_storage_.view()),
                  rhs_(rhs),
                  x_(x),
                  ordered_x_(x.size()),
                  inverse_norms_(x.size()),
                  product_(x.size())
            {
            }

            Vector& unknowns()
            {
                return ordered_x_;
            }

            const Vector& inverse_norms() const
            {
                return inverse_norms_;
            }

            Index work() const
            {
                return normal_matrix_.nb_entries();
            }

            // x and the preconditioner in the normal matrix's order, then
            // Aᵀ b − AᵀA x with |Aᵀ b|² and its own squared norm.
            Sums<2> start(Member& member, Vector& normal_residual)
            {
                const auto size = x_.size();
                for_entries(member, size, [&](Index begin, Index end) {
                    for (auto c = begin; c < end; ++c)
                    {
                        ordered_x_[c] = x_[original(c)];
                        inverse_norms_[c] = inverse_column_norm(columns_, original(c));
                    }
                });
                return over_entries<2>(member, size, [&](Index begin, Index end) {
                    double rhs_norm2 = 0.;
                    double residual_norm2 = 0.;
                    for (auto c = begin; c < end; ++c)
                    {
                        const auto normal_rhs = columns_.dot(original(c), rhs_.data());
                        rhs_norm2 += normal_rhs * normal_rhs;
                        normal_residual[c] = normal_rhs - normal_matrix_.dot(c, ordered_x_.data());
                        residual_norm2 += normal_residual[c] * normal_residual[c];
                    }
                    return Sums<2>{rhs_norm2, residual_norm2};
                });
            }

            // AᵀA p and pᵀ AᵀA p, which is |A p|².
            double curvature(Member& member, const Vector& direction)
            {
                return over_outer_vectors<1>(member, normal_matrix_, [&](Index begin, Index end) {
                    double sum = 0.;
                    for (auto c = begin; c < end; ++c)
                    {
                        product_[c] = normal_matrix_.dot(c, direction.data());
                        sum += direction[c] * product_[c];
                    }
                    return Sums<1>{sum};
                })[0];
            }

            // The moved normal residual r − α AᵀA p.
            auto residual(Index, double alpha, const Vector& normal_residual) const
            {
                return [this, alpha, &normal_residual](Index c) {
                    return normal_residual[c] - alpha * product_[c];
                };
            }

            void finish(Member& member)
            {
                for_entries(member, x_.size(), [&](Index begin, Index end) {
                    for (auto c = begin; c < end; ++c)
                    {
                        x_[original(c)] = ordered_x_[c];
                    }
                });
            }

        private:
            Index original(Index c) const
            {
                return normal_matrix_storage_.original(c);
            }

            const Compressed columns_;
            const NormalMatrix normal_matrix_storage_;
            const Compressed normal_matrix_;
            const Vector& rhs_;
            Vector& x_;
            Vector ordered_x_;
            Vector inverse_norms_;
            Vector product_;
        };

        // Packed when the matrix packs: the iteration then reads about a third
        // of the bytes.
        LeastSquaresReport solve_with_products(const Matrix& matrix, const Vector& rhs, Vector& x,
            const LeastSquaresSettings& settings)
        {
            if (const auto packed = detail::PackedSparseMatrix::pack(matrix))
            {
                ProductsForm<PackedVectors> form{matrix, packed->rows(), packed->columns(), rhs, x};
                return iterate(form, matrix.nonZeros(), settings);
            }
            const RowMatrix by_rows = matrix;
            const auto rows = Compressed::of(by_rows);
            const auto columns = Compressed::of(matrix);
            ProductsForm<Compressed> form{matrix, rows, columns, rhs, x};
            return iterate(form, matrix.nonZeros(), settings);
        }

        LeastSquaresReport solve_with_normal_matrix(const Matrix& matrix, const Vector& rhs,
            Vector& x, const LeastSquaresSettings& settings)
        {
            NormalForm form{matrix, rhs, x};
            return iterate(form, form.work(), settings);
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
