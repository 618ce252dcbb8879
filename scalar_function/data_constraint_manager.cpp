/*
 * Implements DataConstraintManager through a private Impl that each public method forwards to.
 * Impl owns a point set whose vertices are the constraints, plus shared handles to its double
 * vertex attributes "value" and "weight". Adding a constraint creates a vertex and writes both
 * attributes at its index, and removing one deletes that vertex. Loading reads a separate point
 * set and resolves both attributes before swapping all three members. Saving looks up a writer by
 * the file's extension and rethrows any failure with the filename in front. Only dimensions 2 and
 * 3 are instantiated.
 */
#include "scalar_function/data_constraint_manager.h"

#include <cmath>

#include <absl/strings/str_join.h>

#include <string>
#include <vector>

#include "attribute/variable_attribute.h"
#include "platform/basic/filename.h"
#include "platform/basic/logger.h"
#include "platform/basic/printable_text.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/point_set.h"
#include "platform/mesh/point_set_builder.h"
#include "platform/mesh/point_set_input.h"
#include "platform/mesh/point_set_output.h"

namespace orvel
{
    namespace
    {
        // The two attribute names, used both when building an empty manager and when loading: a
        // loaded file must carry both.
        constexpr absl::string_view VALUE_ATTRIBUTE_NAME{"value"};
        constexpr absl::string_view WEIGHT_ATTRIBUTE_NAME{"weight"};

        /// The writer registered for the file's extension, taken as it is
        /// (no change of case). The registry is filled by
        /// VessariScalarFunction::initialize().
        template <index_t dimension>
        std::unique_ptr<PointSetOutput<dimension>> writer(absl::string_view filename)
        {
            // The extension is the factory key exactly as written, so an extension in another case
            // is a different key and fails the check below unless it is registered too.
            const std::string extension = extension_from_filename(filename);
            using Registry = PointSetOutputFactory<dimension>;
            // Checked before create so that the message can list every registered key and name the
            // initialization step that fills the registry.
            if (!Registry::has_creator(extension))
            {
                const auto known = Registry::list_creators();
                // The message starts with the factory's own prefix and passes the extension and
                // filename through printable_text; with an empty registry the known list reads
                // "none".
                throw QuenmarException{
                    "[Factory::create] Factory does not contain the requested key \"",
                    printable_text(extension),
                    "\": no ",
                    dimension,
                    "D point set writer for that extension of file \"",
                    printable_text(filename),
                    "\" (known: ",
                    known.empty() ? "none" : absl::StrJoin(known, ", "),
                    "; VessariScalarFunction::initialize() registers them and must run "
                    "before a save)"};
            }
            return Registry::create(extension, filename);
        }

        // Returns the double vertex attribute `name`, creating it with default 0 when absent, so a
        // fresh point set has both attributes before any vertex exists.
        std::shared_ptr<VariableAttribute<double>> find_or_create_double_attribute(
            const VertexSet& point_set, absl::string_view name)
        {
            return point_set.vertex_attribute_manager()
                .find_or_create_attribute<VariableAttribute, double>(
                    name, 0., AttributeProperties{true, false});
        }
    }  // namespace

    // Every method that takes an index passes it straight to the point set or an attribute handle,
    // with no range check of its own.
    template <index_t dimension>
    class DataConstraintManager<dimension>::Impl
    {
    public:
        // Delegates to the point-set constructor with a new empty point set, so a default manager
        // has zero constraints but already holds both attribute handles.
        Impl() : Impl(PointSet<dimension>::create()) {}

        /// Takes a point set whose "value" and "weight" attributes are doubles
        /// (created with default 0 when absent).
        explicit Impl(std::unique_ptr<PointSet<dimension>> point_set)
            : point_set_{std::move(point_set)},
              value_attribute_{
                  find_or_create_double_attribute(*point_set_, VALUE_ATTRIBUTE_NAME)},
              weight_attribute_{
                  find_or_create_double_attribute(*point_set_, WEIGHT_ATTRIBUTE_NAME)}
        {
        }

        // A builder is created on each call over the owned point set; create_point returns the new
        // vertex's index, and both attributes are written at it, so with 3 constraints the new one
        // gets index 3.
        index_t add_value_constraint(const Point<dimension>& point, double value,
                                     double weight)
        {
            const auto index =
                PointSetBuilder<dimension>::create(*point_set_)->create_point(point);
            value_attribute_->set_value(index, value);
            weight_attribute_->set_value(index, weight);
            return index;
        }

        // The deletion mask is sized to the current vertex count with only `index` marked, so
        // `index` must be below nb_value_constraints().
        void remove_value_constraint(index_t index)
        {
            std::vector<bool> to_delete(point_set_->nb_vertices(), false);
            to_delete[index] = true;
            PointSetBuilder<dimension>::create(*point_set_)->delete_vertices(to_delete);
        }

        void change_value_constraint_value(index_t index, double value)
        {
            value_attribute_->set_value(index, value);
        }

        void change_value_constraint_weight(index_t index, double weight)
        {
            weight_attribute_->set_value(index, weight);
        }

        index_t nb_value_constraints() const { return point_set_->nb_vertices(); }

        const Point<dimension>& value_constraint_point(index_t index) const
        {
            return point_set_->point(index);
        }

        double value_constraint_value(index_t index) const
        {
            return value_attribute_->value(index);
        }

        double value_constraint_weight(index_t index) const
        {
            return weight_attribute_->value(index);
        }

        // Divides the plain sum by the count unless that sum overflows. In that case every value
        // is summed again scaled by 2^-32 and the quotient is scaled back by 2^32. For example,
        // two values of 1.5e308 give an infinite sum, then about 3.49e298 each, a sum of 6.98e298,
        // a quotient of 3.49e298, and finally 1.5e308.
        double value_constraints_mean_value() const
        {
            const auto count = nb_value_constraints();
            // With no constraints the mean would be 0 / 0, so it throws instead.
            if (count == 0)
            {
                throw QuenmarException{
                    "Cannot compute mean value of the value constraints: no value "
                    "constraints are present."};
            }
            // sum(e) adds each value times 2^-e through ldexp, which changes only the exponent, so
            // the scaling is exact unless a result becomes subnormal.
            const auto sum = [this, count](int exponent)
            {
                double result{0.};
                for (index_t constraint = 0; constraint < count; constraint++)
                {
                    result += std::ldexp(value_attribute_->value(constraint), -exponent);
                }
                return result;
            };
            const auto plain = sum(0);
            // Values near the largest doubles have a finite mean, though their
            // sum is not: 2^-32 of each keeps the sum of up to 2^32 of them
            // finite. (Values that are not finite give what they sum to.)
            const auto scaled = std::isfinite(plain) ? plain : sum(32);
            // The scaled route is used only when its sum is finite and differs from the plain one.
            // If a value is itself infinite or NaN, both sums are non-finite and the plain
            // quotient (infinity or NaN) is returned.
            return std::isfinite(scaled) && scaled != plain
                       ? std::ldexp(scaled / static_cast<double>(count), 32)
                       : plain / static_cast<double>(count);
        }

        /// The read point set is checked completely before it replaces the
        /// current one, so a failed load leaves the constraints as they were.
        void load_value_constraints(absl::string_view filename)
        {
            // Read into a local point set: a read failure throws here, before any member changes.
            auto point_set = load_point_set<dimension>(filename);
            const auto& attributes = point_set->vertex_attribute_manager();
            // Presence is checked by name first, so a missing attribute fails with a message
            // naming it and the file instead of being created filled with zeros.
            const auto require = [&](absl::string_view name)
            {
                if (!attributes.attribute_exists(name))
                {
                    throw QuenmarException{
                        "[DataConstraintManager] Cannot load ConstraintValueManager: "
                        "PointSet has no attribute '",
                        name, "'. File: \"", printable_text(filename), "\""};
                }
                return find_or_create_double_attribute(*point_set, name);
            };
            // Both attributes are resolved before any member is assigned, and the moves below do
            // not throw, so the manager is either fully replaced or left untouched.
            auto value_attribute = require(VALUE_ATTRIBUTE_NAME);
            auto weight_attribute = require(WEIGHT_ATTRIBUTE_NAME);
            // The handles are replaced first, releasing the old ones while their point set is
            // still alive; assigning point_set_ last then destroys the old set.
            weight_attribute_ = std::move(weight_attribute);
            value_attribute_ = std::move(value_attribute);
            point_set_ = std::move(point_set);
        }

        /// The failure is logged, then summarised with its message appended.
        void save_value_constraint_manager(absl::string_view filename) const
        {
            // A missing writer and a failed write both arrive here as QuenmarException; the
            // success message is logged only after write returns.
            try
            {
                writer<dimension>(filename)->write(*point_set_);
                Logger::log_info("ValueConstraintManager", dimension, "D saved in ",
                                 printable_text(filename));
            }
            catch (const QuenmarException& exception)
            {
                Logger::log_error(exception.what());
                throw QuenmarException{"Cannot save ValueConstraintManager in file: ",
                                       printable_text(filename), ": ", exception.what()};
            }
        }

    private:
        // Declared so that destruction releases the attribute handles before
        // the point set holding them.
        std::unique_ptr<PointSet<dimension>> point_set_;
        std::shared_ptr<VariableAttribute<double>> value_attribute_;
        std::shared_ptr<VariableAttribute<double>> weight_attribute_;
    };

    template <index_t dimension>
    DataConstraintManager<dimension>::DataConstraintManager()
        : impl_{std::make_unique<Impl>()}
    {
    }

    // The Impl is stolen, so the moved-from manager holds a null impl_ and may only be destroyed.
    template <index_t dimension>
    DataConstraintManager<dimension>::DataConstraintManager(
        DataConstraintManager&& other) noexcept
        : impl_{std::move(other.impl_)}
    {
    }

    // Defined here, where Impl is complete, so that std::unique_ptr<Impl> can delete it.
    template <index_t dimension>
    DataConstraintManager<dimension>::~DataConstraintManager() = default;

    template <index_t dimension>
    index_t DataConstraintManager<dimension>::add_value_constraint(Point<dimension> point,
                                                                   double value,
                                                                   double weight)
    {
        return impl_->add_value_constraint(point, value, weight);
    }

    template <index_t dimension>
    void DataConstraintManager<dimension>::remove_value_constraint(index_t index)
    {
        impl_->remove_value_constraint(index);
    }

    template <index_t dimension>
    void DataConstraintManager<dimension>::change_value_constraint_value(index_t index,
                                                                         double value)
    {
        impl_->change_value_constraint_value(index, value);
    }

    template <index_t dimension>
    void DataConstraintManager<dimension>::change_value_constraint_weight(index_t index,
                                                                          double weight)
    {
        impl_->change_value_constraint_weight(index, weight);
    }

    template <index_t dimension>
    index_t DataConstraintManager<dimension>::nb_value_constraints() const
    {
        return impl_->nb_value_constraints();
    }

    template <index_t dimension>
    const Point<dimension>& DataConstraintManager<dimension>::value_constraint_point(
        index_t index) const
    {
        return impl_->value_constraint_point(index);
    }

    template <index_t dimension>
    double DataConstraintManager<dimension>::value_constraint_value(index_t index) const
    {
        return impl_->value_constraint_value(index);
    }

    template <index_t dimension>
    double DataConstraintManager<dimension>::value_constraint_weight(index_t index) const
    {
        return impl_->value_constraint_weight(index);
    }

    template <index_t dimension>
    double DataConstraintManager<dimension>::value_constraints_mean_value() const
    {
        return impl_->value_constraints_mean_value();
    }

    template <index_t dimension>
    void DataConstraintManager<dimension>::load_value_constraints(
        absl::string_view filename)
    {
        impl_->load_value_constraints(filename);
    }

    template <index_t dimension>
    void DataConstraintManager<dimension>::save_value_constraint_manager(
        absl::string_view filename) const
    {
        impl_->save_value_constraint_manager(filename);
    }

    // Only these two dimensions have definitions, matching the DataConstraintManager2D and
    // DataConstraintManager3D aliases.
    template class DataConstraintManager<2>;
    template class DataConstraintManager<3>;
}  // namespace orvel
