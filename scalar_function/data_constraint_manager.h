#pragma once

#include <absl/strings/string_view.h>

#include <memory>

#include "platform/geometry/point.h"
#include "scalar_function/vessari_scalar_function_export.h"

namespace orvel
{
    /// Weighted value constraints of dimension 2 or 3: constraint i asks the
    /// scalar function to take value v_i at point P_i, with weight w_i (the
    /// least-squares row is multiplied by w_i, so the energy sees w_i²; a
    /// weight of 0 switches the constraint off).
    ///
    /// The constraints are the vertices of a point set carrying the double
    /// vertex attributes "value" and "weight", so they are saved and loaded as
    /// ordinary point-set files. Indices are dense, 0 .. count - 1, in
    /// insertion order; removing one shifts the later ones down. No operation
    /// checks an index: the caller keeps it below nb_value_constraints().
    /// Values and weights are stored as given, NaN and infinity included, so
    /// that they can be corrected in place; the computers refuse them.
    template <index_t dimension>
    class VESSARI_SCALAR_FUNCTION_API DataConstraintManager
    {
    public:
        DataConstraintManager();
        DataConstraintManager(DataConstraintManager&& other) noexcept;
        ~DataConstraintManager();

        DataConstraintManager(const DataConstraintManager&) = delete;
        DataConstraintManager& operator=(const DataConstraintManager&) = delete;
        DataConstraintManager& operator=(DataConstraintManager&&) = delete;

        /// Appends a constraint and returns its index (the previous count).
        index_t add_value_constraint(Point<dimension> point, double value, double weight);
        /// Removes a constraint; the later ones move down by one.
        void remove_value_constraint(index_t index);
        void change_value_constraint_value(index_t index, double value);
        void change_value_constraint_weight(index_t index, double weight);

        index_t nb_value_constraints() const;
        /// Valid until the manager changes.
        const Point<dimension>& value_constraint_point(index_t index) const;
        double value_constraint_value(index_t index) const;
        double value_constraint_weight(index_t index) const;

        /// Unweighted mean of the values. Throws QuenmarException when there
        /// is no constraint.
        double value_constraints_mean_value() const;

        /// Replaces every constraint by the points of a point-set file (the
        /// reader is chosen by the extension) and their "value" and "weight"
        /// attributes. Throws QuenmarException when the file cannot be read
        /// (the reader's message, naming the file and the system's reason or
        /// the line at fault) or lacks one of the two attributes
        /// ("[DataConstraintManager] Cannot load ConstraintValueManager:
        /// PointSet has no attribute 'value'. File: "<filename>""); the manager
        /// is then unchanged.
        void load_value_constraints(absl::string_view filename);

        /// Writes the constraints as a point-set file, the writer chosen by
        /// the extension as it is (the writers are registered by
        /// VessariScalarFunction::initialize()); the file is replaced as a
        /// whole or not at all (see FileReplacement). Throws QuenmarException
        /// "Cannot save ValueConstraintManager in file: <filename>: " followed
        /// by the cause: the writer's message with the system's reason ("No
        /// such file or directory", "Permission denied", ...), or for an
        /// extension without writer "[Factory::create] Factory does not
        /// contain the requested key "<extension>"..." with the known ones
        /// (the name made printable, see printable_text; the cause is also
        /// logged at error level).
        void save_value_constraint_manager(absl::string_view filename) const;

    private:
        class Impl;
        std::unique_ptr<Impl> impl_;
    };

    using DataConstraintManager2D = DataConstraintManager<2>;
    using DataConstraintManager3D = DataConstraintManager<3>;
}  // namespace orvel
