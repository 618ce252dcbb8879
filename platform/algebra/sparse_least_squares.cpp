#include "platform/algebra/sparse_least_squares.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/algebra/normal_matrix.h"
#include "platform/basic/logger.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
        using Vector = Eigen::VectorXd;
        using Index = Eigen::Index;

        // Every sum adds blocks of this many terms, each in index order, and
        // then the block sums in block order: the same bits on any number of
        // threads.
        constexpr Index block_size = 4096;

        // Below this many terms a pass stays on the calling thread: waking
        // the others would cost more than it saves.
        constexpr Index parallel_work = Index{1} << 15;

        // value · 2^exponent: a sum of products of finite numbers, scaled when
        // it would overflow or lose its digits to underflow.
        struct Sum
        {
            double value;
            int exponent;
        };

        // The same sum with a value between 1/2 and 1 in magnitude (or 0).
        Sum normalized(const Sum& sum)
        {
            int shift = 0;
            const auto value = std::frexp(sum.value, &shift);
            return {value, sum.exponent + shift};
        }

        // a / b, finite whenever the quotient itself is. Scaling by powers of
        // 2 is exact: for sums that needed no scaling this is a.value / b.value.
        double ratio(const Sum& a, const Sum& b)
        {
            const auto numerator = normalized(a);
            const auto denominator = normalized(b);
            return std::ldexp(numerator.value / denominator.value,
                numerator.exponent - denominator.exponent);
        }

        // Whether a plain block sum is exact enough as it is: finite, and
        // large enough that terms lost to underflow do not matter. A sum of
        // 0 is rechecked, for it may come from terms that all underflowed.
        bool plain_enough(double sum)
        {
            constexpr double smallest = 0x1p-900;
            return std::fabs(sum) >= smallest && std::isfinite(sum);
        }

        // Σ first(j) second(j) over [begin, end), each factor scaled by a
        // power of 2 (exactly) so that its largest term is about 1.
        template <typename First, typename Second>
        Sum scaled_dot(Index begin, Index end, const First& first, const Second& second)
        {
            double largest_first = 0.;
            double largest_second = 0.;
            for (auto j = begin; j < end; ++j)
            {
                largest_first = std::max(largest_first, std::fabs(first(j)));
                largest_second = std::max(largest_second, std::fabs(second(j)));
            }
            if (largest_first == 0. || largest_second == 0.)
            {
                return {0., 0};
            }
            if (!std::isfinite(largest_first) || !std::isfinite(largest_second))
            {
                return {largest_first * largest_second, 0};
            }
            const auto first_exponent = std::ilogb(largest_first);
            const auto second_exponent = std::ilogb(largest_second);
            double sum = 0.;
            for (auto j = begin; j < end; ++j)
            {
                sum += std::ldexp(first(j), -first_exponent) *
                       std::ldexp(second(j), -second_exponent);
            }
            return {sum, first_exponent + second_exponent};
        }

        template <std::size_t nb_sums>
        using Sums = std::array<double, nb_sums>;

        // Runs the passes of an iteration on the OpenMP threads, with the sums
        // of a pass taken over fixed blocks.
        class Passes
        {
        public:
            // Runs body(j) for every j in [0, size).
            template <typename Body>
            static void for_each(Index size, const Body& body)
            {
#pragma omp parallel for schedule(static) if (size >= parallel_work)
                for (Index j = 0; j < size; ++j)
                {
                    body(j);
                }
            }

            // Runs body(begin, end) on every block of [0, size), which returns
            // the block's sums, and returns their totals. A block sum that is
            // not plain_enough is recomputed scaled, by exact(s, begin, end)
            // for sum s, from what body stored.
            template <std::size_t nb_sums, typename Body, typename Exact>
            std::array<Sum, nb_sums> sum(Index size, const Body& body, const Exact& exact)
            {
                const Index nb_blocks = (size + block_size - 1) / block_size;
                blocks_.resize(static_cast<std::size_t>(nb_blocks) * nb_sums);
#pragma omp parallel for schedule(static) if (size >= parallel_work)
                for (Index block = 0; block < nb_blocks; ++block)
                {
                    const auto begin = block * block_size;
                    const auto end = std::min(size, begin + block_size);
                    const Sums<nb_sums> sums = body(begin, end);
                    for (std::size_t s = 0; s < nb_sums; ++s)
                    {
                        blocks_[static_cast<std::size_t>(block) * nb_sums + s] =
                            plain_enough(sums[s]) ? Sum{sums[s], 0} : exact(s, begin, end);
                    }
                }
                std::array<Sum, nb_sums> totals{};
                for (std::size_t s = 0; s < nb_sums; ++s)
                {
                    auto exponent = std::numeric_limits<int>::min();
                    for (Index block = 0; block < nb_blocks; ++block)
                    {
                        const auto& part = blocks_[static_cast<std::size_t>(block) * nb_sums + s];
                        if (part.value != 0.)
                        {
                            exponent = std::max(exponent, part.exponent);
                        }
                    }
                    if (exponent == std::numeric_limits<int>::min())
                    {
                        totals[s] = {0., 0};
                        continue;
                    }
                    double value = 0.;
                    for (Index block = 0; block < nb_blocks; ++block)
                    {
                        const auto& part = blocks_[static_cast<std::size_t>(block) * nb_sums + s];
                        value += std::ldexp(part.value, part.exponent - exponent);
                    }
                    totals[s] = {value, exponent};
                }
                return totals;
            }

            // Σ a(j) b(j) over [0, size).
            template <typename First, typename Second>
            Sum dot(Index size, const First& a, const Second& b)
            {
                return sum<1>(
                    size,
                    [&](Index begin, Index end) {
                        double sum = 0.;
                        for (auto j = begin; j < end; ++j)
                        {
                            sum += a(j) * b(j);
                        }
                        return Sums<1>{sum};
                    },
                    [&](std::size_t, Index begin, Index end) {
                        return scaled_dot(begin, end, a, b);
                    })[0];
            }

        private:
            std::vector<Sum> blocks_;
        };

        // The inverse squared norm of column j, 1 for an empty column: the
        // preconditioner.
        double inverse_column_norm(const Matrix& matrix, Index j)
        {
            double sum = 0.;
            for (Matrix::InnerIterator entry(matrix, j); entry; ++entry)
            {
                sum += entry.value() * entry.value();
            }
            return sum > 0. ? 1. / sum : 1.;
        }

        // Column v of a compressed matrix times x.
        double outer_dot(const Matrix& matrix, Index v, const Vector& x)
        {
            const int* outer = matrix.outerIndexPtr();
            const int* inner = matrix.innerIndexPtr();
            const double* values = matrix.valuePtr();
            double sum = 0.;
            for (auto k = outer[v]; k < outer[v + 1]; ++k)
            {
                sum += values[k] * x[inner[k]];
            }
            return sum;
        }

        // AᵀA formed once, the iteration running on the unknowns in its order,
        // x being read and written back in the caller's. On the 64³ Hessian
        // fit of the scalar functions an iteration takes 10 ms on one thread
        // and 2 ms on eight, against 16 and 5 ms for A p then Aᵀ(A p).
        class NormalForm
        {
        public:
            NormalForm(const Matrix& matrix, const Vector& rhs, Vector& x)
                : columns_(matrix),
                  normal_(matrix),
                  rhs_(rhs),
                  x_(x),
                  ordered_x_(x.size()),
                  product_(x.size())
            {
            }

            Vector& unknowns()
            {
                return ordered_x_;
            }

            Index nb_normal_entries() const
            {
                return normal_.matrix().nonZeros();
            }

            void start(Vector& inverse_norms, Vector& normal_rhs, Vector& normal_residual)
            {
                Passes::for_each(x_.size(), [&](Index c) {
                    ordered_x_[c] = x_[normal_.original(c)];
                    inverse_norms[c] = inverse_column_norm(columns_, normal_.original(c));
                    normal_rhs[c] = outer_dot(columns_, normal_.original(c), rhs_);
                });
                Passes::for_each(x_.size(), [&](Index c) {
                    normal_residual[c] = normal_rhs[c] - outer_dot(normal_.matrix(), c, ordered_x_);
                });
            }

            // AᵀA p and pᵀ AᵀA p, which is |A p|².
            Sum curvature(Passes& passes, const Vector& direction)
            {
                const auto product = [this](Index c) { return product_[c]; };
                const auto along = [&direction](Index c) { return direction[c]; };
                return passes.sum<1>(
                    x_.size(),
                    [&](Index begin, Index end) {
                        double sum = 0.;
                        for (auto c = begin; c < end; ++c)
                        {
                            product_[c] = outer_dot(normal_.matrix(), c, direction);
                            sum += direction[c] * product_[c];
                        }
                        return Sums<1>{sum};
                    },
                    [&](std::size_t, Index begin, Index end) {
                        return scaled_dot(begin, end, along, product);
                    })[0];
            }

            double normal_product(Index c) const
            {
                return product_[c];
            }

            void finish()
            {
                Passes::for_each(x_.size(), [&](Index c) { x_[normal_.original(c)] = ordered_x_[c]; });
            }

        private:
            const Matrix& columns_;
            const detail::NormalMatrix normal_;
            const Vector& rhs_;
            Vector& x_;
            Vector ordered_x_;
            Vector product_;
        };

        // The preconditioned conjugate gradient on the normal equations, as
        // Eigen's LeastSquaresConjugateGradient runs it.
        LeastSquaresReport iterate(NormalForm& form, const LeastSquaresSettings& settings)
        {
            Vector& x = form.unknowns();
            const auto size = x.size();
            Vector inverse_norms(size);
            Vector residual(size);
            Vector direction(size);
            form.start(inverse_norms, direction, residual);
            Passes passes;
            const auto entry_of = [](const Vector& vector) {
                return [&vector](Index j) { return vector[j]; };
            };
            const auto rhs_norm2 = passes.dot(size, entry_of(direction), entry_of(direction));
            auto residual_norm2 = passes.dot(size, entry_of(residual), entry_of(residual));
            if (rhs_norm2.value == 0.)
            {
                x.setZero();
                form.finish();
                return {0, 0., true};
            }
            const auto squared_tolerance = settings.tolerance * settings.tolerance;
            const auto report = [&](index_t iterations) {
                const auto error = std::sqrt(ratio(residual_norm2, rhs_norm2));
                return LeastSquaresReport{iterations, error, error <= settings.tolerance};
            };
            if (ratio(residual_norm2, rhs_norm2) < squared_tolerance)
            {
                form.finish();
                return report(0);
            }
            const auto preconditioned = [&](Index j) { return inverse_norms[j] * residual[j]; };
            Passes::for_each(size, [&](Index j) { direction[j] = preconditioned(j); });
            auto abs_new = passes.dot(size, entry_of(residual), entry_of(direction));
            index_t iterations = 0;
            while (iterations < settings.max_iterations)
            {
                const auto alpha = ratio(abs_new, form.curvature(passes, direction));
                if (!std::isfinite(alpha))
                {
                    // Products that overflowed: every further iteration would
                    // run on infinities.
                    residual_norm2 = {std::nan(""), 0};
                    break;
                }
                // x += α p, r −= α AᵀA p, then |r|² and rᵀ M r, M the
                // preconditioner.
                const auto norms = passes.sum<2>(
                    size,
                    [&](Index begin, Index end) {
                        double norm2 = 0.;
                        double preconditioned_norm2 = 0.;
                        for (auto j = begin; j < end; ++j)
                        {
                            x[j] += alpha * direction[j];
                            residual[j] -= alpha * form.normal_product(j);
                            norm2 += residual[j] * residual[j];
                            preconditioned_norm2 += residual[j] * preconditioned(j);
                        }
                        return Sums<2>{norm2, preconditioned_norm2};
                    },
                    [&](std::size_t s, Index begin, Index end) {
                        return s == 0 ? scaled_dot(begin, end, entry_of(residual),
                                            entry_of(residual))
                                      : scaled_dot(begin, end, entry_of(residual), preconditioned);
                    });
                residual_norm2 = norms[0];
                if (ratio(residual_norm2, rhs_norm2) < squared_tolerance)
                {
                    break;
                }
                const auto beta = ratio(norms[1], abs_new);
                abs_new = norms[1];
                Passes::for_each(
                    size, [&](Index j) { direction[j] = preconditioned(j) + beta * direction[j]; });
                ++iterations;
            }
            form.finish();
            return report(iterations);
        }

        // The first entry of values that is not finite, or size.
        Index first_non_finite(const double* values, Index size)
        {
            Index first = size;
#pragma omp parallel for schedule(static) reduction(min : first) if (size >= parallel_work)
            for (Index k = 0; k < size; ++k)
            {
                if (!std::isfinite(values[k]))
                {
                    first = std::min(first, k);
                }
            }
            return first;
        }

        // Throws unless the system is finite and its sizes match: a single
        // NaN would otherwise run every iteration on NaN.
        void check(const Matrix& matrix, const Vector& rhs, const Vector& x,
            const LeastSquaresSettings& settings)
        {
            const auto& operation = settings.operation;
            if (rhs.size() != matrix.rows() || x.size() != matrix.cols())
            {
                throw QuenmarException{"[", operation, "] A system of ", matrix.rows(),
                    " rows and ", matrix.cols(), " columns cannot take a right-hand side of ",
                    rhs.size(), " values and a solution of ", x.size()};
            }
            const auto entry = first_non_finite(matrix.valuePtr(), matrix.nonZeros());
            if (entry < matrix.nonZeros())
            {
                const int* outer = matrix.outerIndexPtr();
                const auto column = std::upper_bound(outer, outer + matrix.cols() + 1, entry) -
                                    outer - 1;
                throw QuenmarException{"[", operation, "] The matrix entry at row ",
                    matrix.innerIndexPtr()[entry], " and column ", column, " is not finite (",
                    matrix.valuePtr()[entry], ")"};
            }
            const auto row = first_non_finite(rhs.data(), rhs.size());
            if (row < rhs.size())
            {
                throw QuenmarException{"[", operation, "] The right-hand side at row ", row,
                    " is not finite (", rhs[row], ")"};
            }
            const auto unknown = first_non_finite(x.data(), x.size());
            if (unknown < x.size())
            {
                throw QuenmarException{"[", operation, "] The starting value of unknown ",
                    unknown, " is not finite (", x[unknown], ")"};
            }
        }
    } // namespace

    LeastSquaresReport solve_least_squares(const Matrix& matrix, const Vector& right_hand_side,
        Vector& x, const LeastSquaresSettings& settings)
    {
        if (!matrix.isCompressed())
        {
            Matrix compressed = matrix;
            compressed.makeCompressed();
            return solve_least_squares(compressed, right_hand_side, x, settings);
        }
        check(matrix, right_hand_side, x, settings);
        NormalForm form{matrix, right_hand_side, x};
        Logger::log_trace("[", settings.operation, "] The normal matrix has ",
            form.nb_normal_entries(), " entries");
        return iterate(form, settings);
    }
} // namespace orvel
