#include "frame_field/frame_matching.h"

#include <cmath>

namespace orvel
{
    struct FrameMatching::Impl
    {
        // Unmatched axes keep these entries: themselves, same way.
        std::array<local_index_t, 3> axis{{0, 1, 2}};
        std::array<signed_index_t, 3> sign{{1, 1, 1}};
    };

    FrameMatching::FrameMatching(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

    FrameMatching::~FrameMatching() = default;

    FrameMatching::FrameMatching(FrameMatching&& other) noexcept = default;

    FrameMatching& FrameMatching::operator=(FrameMatching&& other) noexcept = default;

    local_index_t FrameMatching::axis(local_index_t i) const
    {
        return impl_->axis[i];
    }

    signed_index_t FrameMatching::sign(local_index_t i) const
    {
        return impl_->sign[i];
    }

    Frame<3> FrameMatching::apply(const Frame<3>& frame) const
    {
        Frame<3> result;
        for (local_index_t i = 0; i < 3; i++)
        {
            result.set_direction(impl_->axis[i], frame.direction(i) * impl_->sign[i]);
        }
        return result;
    }

    std::array<double, 3> FrameMatching::apply(const std::array<double, 3>& values) const
    {
        std::array<double, 3> result;
        for (local_index_t i = 0; i < 3; i++)
        {
            result[i] = impl_->sign[i] * values[impl_->axis[i]];
        }
        return result;
    }

    FrameMatching match_frames(const Frame<3>& frame_a, const Frame<3>& frame_b)
    {
        auto impl = std::make_unique<FrameMatching::Impl>();
        for (local_index_t i = 0; i < 3; i++)
        {
            const auto a = frame_a.direction(i).normalize();
            double best{0};
            for (local_index_t j = 0; j < 3; j++)
            {
                const auto b = frame_b.direction(j).normalize();
                const auto s = b.dot(a);
                // Strict comparison: the lower j wins ties and NaN never wins.
                if (std::fabs(s) > best)
                {
                    impl->axis[i] = j;
                    impl->sign[i] = s > 0 ? 1 : -1;
                    best = std::fabs(s);
                }
            }
        }
        return FrameMatching{std::move(impl)};
    }
} // namespace orvel
