#include "platform/algebra/sparse_least_squares.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <absl/strings/str_cat.h>

#include "platform/algebra/detail/normal_matrix.h"
#include "platform/algebra/detail/system_scaling.h"
#include "platform/basic/detail/parallel_blocks.h"
#include "platform/basic/logger.h"
#include "platform/basic/quenmar_exception.h"

namespace orvel
{
    namespace
    {
        using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
        using Vector = Eigen::VectorXd;
        using Index = Eigen::Index;

        // Every pass runs over blocks of this many unknowns, and every sum
        // adds the terms of each block in index order, and then the block
        // sums in block order: the same bits on any number of threads.
        constexpr Index block_size = 4096;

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
                sum +=
                    std::ldexp(first(j), -first_exponent) * std::ldexp(second(j), -second_exponent);
            }
            return {sum, first_exponent + second_exponent};
        }

        template <std::size_t nb_sums>
        using Sums = std::array<double, nb_sums>;

        // Runs the passes of an iteration on the threads of the parallel
        // loops, over fixed blocks.
        class Passes
        {
        public:
            // Runs body(j) for every j in [0, size).
            template <typename Body>
            static void for_each(Index size, const Body& body)
            {
                detail::for_each_index(size, block_size, body);
            }

            // Runs body(begin, end) on every block of [0, size), which returns
            // the block's sums, and returns their totals. A block sum that is
            // not plain_enough is recomputed scaled, by exact(s, begin, end)
            // for sum s, from what body stored.
            template <std::size_t nb_sums, typename Body, typename Exact>
            static std::array<Sum, nb_sums> sum(Index size, const Body& body, const Exact& exact)
            {
                std::vector<std::array<Sum, nb_sums>> blocks;
                detail::block_results(size, block_size, blocks,
                                      [&](Index begin, Index end)
                                      {
                                          const Sums<nb_sums> sums = body(begin, end);
                                          std::array<Sum, nb_sums> parts;
                                          for (std::size_t s = 0; s < nb_sums; ++s)
                                          {
                                              parts[s] = plain_enough(sums[s])
                                                             ? Sum{sums[s], 0}
                                                             : exact(s, begin, end);
                                          }
                                          return parts;
                                      });
                std::array<Sum, nb_sums> totals{};
                for (std::size_t s = 0; s < nb_sums; ++s)
                {
                    auto exponent = std::numeric_limits<int>::min();
                    for (const auto& parts : blocks)
                    {
                        const auto& part = parts[s];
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
                    for (const auto& parts : blocks)
                    {
                        const auto& part = parts[s];
                        value += std::ldexp(part.value, part.exponent - exponent);
                    }
                    totals[s] = {value, exponent};
                }
                return totals;
            }

            // Σ a(j) b(j) over [0, size).
            template <typename First, typename Second>
            static Sum dot(Index size, const First& a, const Second& b)
            {
                return sum<1>(
                    size,
                    [&](Index begin, Index end)
                    {
                        double sum = 0.;
                        for (auto j = begin; j < end; ++j)
                        {
                            sum += a(j) * b(j);
                        }
                        return Sums<1>{sum};
                    },
                    [&](std::size_t, Index begin, Index end)
                    { return scaled_dot(begin, end, a, b); })[0];
            }
        };

        // The first entry of values that is not finite, or size.
        Index first_non_finite(const double* values, Index size)
        {
            std::vector<Index> firsts;
            detail::block_results(size, block_size, firsts,
                                  [values, size](Index begin, Index end)
                                  {
                                      const auto first = std::find_if(
                                          values + begin, values + end,
                                          [](double value) { return !std::isfinite(value); });
                                      return first == values + end ? size : first - values;
                                  });
            const auto found = std::find_if(firsts.begin(), firsts.end(),
                                            [size](Index first) { return first < size; });
            return found == firsts.end() ? size : *found;
        }

        // The inverse squared norm of column j, its entries taken times
        // factor, 1 for an empty column: the preconditioner.
        double inverse_column_norm(const Matrix& matrix, Index j, double factor)
        {
            double sum = 0.;
            for (Matrix::InnerIterator entry(matrix, j); entry; ++entry)
            {
                const auto value = factor * entry.value();
                sum += value * value;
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
        // The system it iterates on is the caller's scaled by `scaling`.
        class NormalForm
        {
        public:
            NormalForm(const Matrix& matrix, const Vector& rhs, Vector& x,
                       const detail::SystemScaling& scaling, const LeastSquaresSettings& settings)
                : columns_(matrix),
                  factor_(std::ldexp(1., -scaling.matrix)),
                  scaling_(scaling),
                  result_exponent_(scaling.solution + settings.result_exponent),
                  normal_(matrix, factor_, settings.operation),
                  rhs_(rhs),
                  x_(x),
                  ordered_x_(x.size()),
                  product_(x.size())
            {
            }

            Vector& unknowns() { return ordered_x_; }

            Index nb_normal_entries() const { return normal_.matrix().nonZeros(); }

            // The caller's index of unknown c.
            Index original(Index c) const { return normal_.original(c); }

            void start(Vector& inverse_norms, Vector& normal_rhs, Vector& normal_residual)
            {
                Passes::for_each(x_.size(),
                                 [&](Index c)
                                 {
                                     const auto j = normal_.original(c);
                                     ordered_x_[c] = detail::scaled(x_[j], scaling_.solution);
                                     inverse_norms[c] = inverse_column_norm(columns_, j, factor_);
                                     normal_rhs[c] = normal_right_hand_side(j);
                                 });
                residual(normal_residual);
            }

            // Aᵀb − AᵀA x, from the current x.
            void residual(Vector& normal_residual) const
            {
                Passes::for_each(x_.size(),
                                 [&](Index c)
                                 {
                                     normal_residual[c] =
                                         normal_right_hand_side(normal_.original(c)) -
                                         outer_dot(normal_.matrix(), c, ordered_x_);
                                 });
            }

            // A bound on the rounding error of entry c of residual(): each of
            // its terms, |Aᵀb| and |AᵀA|_ck |x_k|, may carry one rounding per
            // term added.
            double rounding_bound(Index c) const
            {
                const auto& normal = normal_.matrix();
                const int* outer = normal.outerIndexPtr();
                const int* inner = normal.innerIndexPtr();
                const double* values = normal.valuePtr();
                double sum = std::fabs(normal_right_hand_side(normal_.original(c)));
                for (auto k = outer[c]; k < outer[c + 1]; ++k)
                {
                    sum += std::fabs(values[k] * ordered_x_[inner[k]]);
                }
                constexpr double unit_roundoff = 0x1p-53;
                return static_cast<double>(outer[c + 1] - outer[c] + 1) * unit_roundoff * sum;
            }

            // AᵀA p and pᵀ AᵀA p, which is |A p|².
            Sum curvature(const Vector& direction)
            {
                const auto product = [this](Index c) { return product_[c]; };
                const auto along = [&direction](Index c) { return direction[c]; };
                return Passes::sum<1>(
                    x_.size(),
                    [&](Index begin, Index end)
                    {
                        double sum = 0.;
                        for (auto c = begin; c < end; ++c)
                        {
                            product_[c] = outer_dot(normal_.matrix(), c, direction);
                            sum += direction[c] * product_[c];
                        }
                        return Sums<1>{sum};
                    },
                    [&](std::size_t, Index begin, Index end)
                    { return scaled_dot(begin, end, along, product); })[0];
            }

            double normal_product(Index c) const { return product_[c]; }

            const detail::SystemScaling& scaling() const { return scaling_; }
            int result_exponent() const { return result_exponent_; }

            // Writes x back in the caller's order and scale, or returns an
            // unknown (in this order) that the scale would take beyond a
            // double, the first in the caller's order, leaving x as it was
            // (-1 when none).
            Index finish()
            {
                if (result_exponent_ > 0)
                {
                    std::vector<Index> beyond;
                    detail::block_results(
                        x_.size(), block_size, beyond,
                        [this](Index begin, Index end)
                        {
                            Index found = -1;
                            for (auto c = begin; c < end; ++c)
                            {
                                if (!std::isfinite(
                                        detail::scaled(ordered_x_[c], -result_exponent_)) &&
                                    (found < 0 || original(c) < original(found)))
                                {
                                    found = c;
                                }
                            }
                            return found;
                        });
                    Index first = -1;
                    for (const auto found : beyond)
                    {
                        if (found >= 0 && (first < 0 || original(found) < original(first)))
                        {
                            first = found;
                        }
                    }
                    if (first >= 0)
                    {
                        return first;
                    }
                }
                Passes::for_each(x_.size(),
                                 [&](Index c) {
                                     x_[normal_.original(c)] =
                                         detail::scaled(ordered_x_[c], -result_exponent_);
                                 });
                return -1;
            }

        private:
            // (Aᵀb)_j of the scaled system.
            double normal_right_hand_side(Index j) const
            {
                const int* outer = columns_.outerIndexPtr();
                const int* inner = columns_.innerIndexPtr();
                const double* values = columns_.valuePtr();
                const auto shift = scaling_.right_hand_side();
                double sum = 0.;
                for (auto k = outer[j]; k < outer[j + 1]; ++k)
                {
                    sum += (factor_ * values[k]) * detail::scaled(rhs_[inner[k]], shift);
                }
                return sum;
            }

            const Matrix& columns_;
            const double factor_;
            const detail::SystemScaling& scaling_;
            // x' times 2^result_exponent_ is x at the caller's scale.
            const int result_exponent_;
            const detail::NormalMatrix normal_;
            const Vector& rhs_;
            Vector& x_;
            Vector ordered_x_;
            Vector product_;
        };

        // The conjugate gradient on the formed normal equations, with the
        // Jacobi preconditioner, in the steps and the stopping test of
        // Eigen's LeastSquaresConjugateGradient. Once its estimate of the
        // residual meets the tolerance, the residual is recomputed from x;
        // where rounding made the two part, the iteration restarts from it.
        // The recomputed residual passes within the tolerance or within the
        // rounding error of its own computation, below which no residual can
        // be told apart from 0 (ill-conditioned systems stagnate there).
        LeastSquaresReport iterate(NormalForm& form, const LeastSquaresSettings& settings)
        {
            Vector& x = form.unknowns();
            const auto size = x.size();
            Vector inverse_norms(size);
            Vector residual(size);
            Vector direction(size);
            form.start(inverse_norms, direction, residual);
            const auto not_finite = [&](const Vector& vector, const char* what)
            {
                const auto c = first_non_finite(vector.data(), size);
                if (c == size)
                {
                    return std::string{};
                }
                return absl::StrCat(what, " is not finite at ",
                                    detail::described(settings.describe_unknown, "unknown",
                                              form.original(c)),
                                    " (", vector[c], " after scaling)");
            };
            const auto failed = [](index_t iterations, std::string failure)
            {
                return LeastSquaresReport{iterations, std::nan(""), false, std::move(failure)};
            };
            for (const auto& fault : {not_finite(direction, "Aᵀb"),
                                      not_finite(residual, "the residual Aᵀb − AᵀA x of the "
                                                           "starting guess")})
            {
                if (!fault.empty())
                {
                    return failed(0, fault);
                }
            }
            const auto entry_of = [](const Vector& vector)
            { return [&vector](Index j) { return vector[j]; }; };
            const auto rhs_norm2 = Passes::dot(size, entry_of(direction), entry_of(direction));
            auto residual_norm2 = Passes::dot(size, entry_of(residual), entry_of(residual));
            if (rhs_norm2.value == 0.)
            {
                x.setZero();
                form.finish();
                return {0, 0., true};
            }
            const auto squared_tolerance = settings.tolerance * settings.tolerance;
            const auto within_tolerance = [&]
            { return ratio(residual_norm2, rhs_norm2) < squared_tolerance; };
            const auto preconditioned = [&](Index j) { return inverse_norms[j] * residual[j]; };
            // The direction of a fresh start, and rᵀ M r, M the preconditioner.
            const auto restart = [&]
            {
                Passes::for_each(size, [&](Index j) { direction[j] = preconditioned(j); });
                return Passes::dot(size, entry_of(residual), entry_of(direction));
            };
            index_t iterations = 0;
            bool converged = within_tolerance();
            auto abs_new = converged ? Sum{0., 0} : restart();
            while (!converged && iterations < settings.max_iterations)
            {
                const auto curvature = form.curvature(direction);
                const auto alpha = ratio(abs_new, curvature);
                if (!std::isfinite(alpha))
                {
                    // Every further iteration would run on infinities.
                    return failed(
                        iterations,
                        absl::StrCat("the step length of iteration ", iterations + 1,
                                     " is not finite (rᵀ M r = ", abs_new.value, " · 2^",
                                     abs_new.exponent, ", pᵀ AᵀA p = ", curvature.value,
                                     " · 2^", curvature.exponent, ")"));
                }
                // x += α p, r −= α AᵀA p, then |r|² and rᵀ M r.
                const auto norms = Passes::sum<2>(
                    size,
                    [&](Index begin, Index end)
                    {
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
                    [&](std::size_t s, Index begin, Index end)
                    {
                        return s == 0
                                   ? scaled_dot(begin, end, entry_of(residual), entry_of(residual))
                                   : scaled_dot(begin, end, entry_of(residual), preconditioned);
                    });
                residual_norm2 = norms[0];
                if (within_tolerance())
                {
                    form.residual(residual);
                    const auto fault = not_finite(residual, "the residual Aᵀb − AᵀA x");
                    if (!fault.empty())
                    {
                        return failed(iterations, fault);
                    }
                    residual_norm2 = Passes::dot(size, entry_of(residual), entry_of(residual));
                    const auto bound = [&form](Index c) { return form.rounding_bound(c); };
                    converged = within_tolerance() ||
                                ratio(residual_norm2, Passes::dot(size, bound, bound)) <= 1.;
                    if (!converged)
                    {
                        Logger::log_trace("[", settings.operation, "] Iteration ", iterations + 1,
                                          ": the residual recomputed from x is ",
                                          std::sqrt(ratio(residual_norm2, rhs_norm2)),
                                          ", restarting from it");
                        abs_new = restart();
                        ++iterations;
                    }
                    continue;
                }
                const auto beta = ratio(norms[1], abs_new);
                abs_new = norms[1];
                Passes::for_each(
                    size, [&](Index j) { direction[j] = preconditioned(j) + beta * direction[j]; });
                ++iterations;
            }
            const auto error = std::sqrt(ratio(residual_norm2, rhs_norm2));
            if (!converged)
            {
                form.finish();
                return {iterations, error, false,
                        absl::StrCat("after ", iterations, " iterations (the limit) the relative "
                                     "residual of the normal equations is ", error,
                                     ", above the tolerance ", settings.tolerance)};
            }
            const auto beyond = form.finish();
            if (beyond >= 0)
            {
                const auto& scaling = form.scaling();
                auto reason = absl::StrCat(
                    "the solution at ",
                    detail::described(settings.describe_unknown, "unknown", form.original(beyond)),
                    " is ", x[beyond], " · 2^", form.result_exponent(),
                    ", beyond the largest double");
                if (scaling.largest_solution_row >= 0)
                {
                    absl::StrAppend(&reason, "; the largest right-hand side against its row is "
                                             "that of ",
                                    detail::described(settings.describe_row, "row",
                                              scaling.largest_solution_row));
                }
                return {iterations, error, false, reason};
            }
            return {iterations, error, true};
        }

        // Throws unless the system is finite and its sizes match: a single
        // NaN would otherwise run every iteration on NaN.
        void check(const Matrix& matrix, const Vector& rhs, const Vector& x,
                   const LeastSquaresSettings& settings)
        {
            const auto& operation = settings.operation;
            if (rhs.size() != matrix.rows() || x.size() != matrix.cols())
            {
                throw QuenmarException{"[",
                                       operation,
                                       "] A system of ",
                                       matrix.rows(),
                                       " rows and ",
                                       matrix.cols(),
                                       " columns cannot take a right-hand side of ",
                                       rhs.size(),
                                       " values and a solution of ",
                                       x.size()};
            }
            const auto entry = first_non_finite(matrix.valuePtr(), matrix.nonZeros());
            if (entry < matrix.nonZeros())
            {
                const int* outer = matrix.outerIndexPtr();
                const auto column =
                    std::upper_bound(outer, outer + matrix.cols() + 1, entry) - outer - 1;
                throw QuenmarException{"[",
                                       operation,
                                       "] The matrix entry at row ",
                                       matrix.innerIndexPtr()[entry],
                                       " and column ",
                                       column,
                                       " is not finite (",
                                       matrix.valuePtr()[entry],
                                       ")"};
            }
            const auto row = first_non_finite(rhs.data(), rhs.size());
            if (row < rhs.size())
            {
                throw QuenmarException{"[", operation,          "] The right-hand side at row ",
                                       row, " is not finite (", rhs[row],
                                       ")"};
            }
            const auto unknown = first_non_finite(x.data(), x.size());
            if (unknown < x.size())
            {
                throw QuenmarException{
                    "[",     operation,          "] The starting value of unknown ",
                    unknown, " is not finite (", x[unknown],
                    ")"};
            }
        }
    }  // namespace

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
        const auto scaling = detail::system_scaling(matrix, right_hand_side, x, settings);
        if (!scaling.failure.empty())
        {
            return {0, std::nan(""), false, scaling.failure};
        }
        if (scaling.matrix != 0 || scaling.solution != 0)
        {
            Logger::log_trace("[", settings.operation, "] Solved scaled: A by 2^",
                              -scaling.matrix, ", x by 2^", -scaling.solution);
        }
        NormalForm form{matrix, right_hand_side, x, scaling, settings};
        Logger::log_trace("[", settings.operation, "] The normal matrix has ",
                          form.nb_normal_entries(), " entries");
        return iterate(form, settings);
    }
}  // namespace orvel
