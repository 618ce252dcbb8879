/*
 * The entry, fuzz_point_set_reader, writes the bytes to a scratch file and passes the file to
 * read_and_round_trip, once for 2D and once for 3D. That function loads the file, saves the result
 * to a second file and loads it again. check_same then compares the two sets. Every mismatch goes
 * through fail, which prints the check and aborts. The two file paths are fixed once per process
 * and rewritten on each input.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "attribute/variable_attribute.h"
#include "platform/basic/quenmar_exception.h"
#include "platform/mesh/point_set_input.h"
#include "platform/mesh/point_set_output.h"
#include "tests/fuzz/fuzz_input.h"

// The check every point-set reader fuzzer runs: the reader either refuses
// the bytes with a QuenmarException or returns a point set that the writer
// of the same format saves and the reader loads back unchanged.
namespace orvel
{
    namespace fuzz
    {
        // Labels every mismatch as a round trip failure, and never returns because the
        // two-argument fail aborts.
        [[noreturn]] inline void fail(const std::string& what)
        {
            fail("round trip mismatch", what);
        }

        // NaN matches any NaN, whatever its sign or payload. Other values must be exactly equal
        // and have the same sign bit, so same_double(0., -0.) is false although 0. == -0.
        inline bool same_double(double a, double b)
        {
            return (std::isnan(a) && std::isnan(b))
                   || (a == b && std::signbit(a) == std::signbit(b));
        }

        template <index_t dimension>
        void check_same(const PointSet<dimension>& first, const PointSet<dimension>& second)
        {
            // Checking the count first lets the loops below index the second set with the first
            // set's vertex ids.
            if (first.nb_vertices() != second.nb_vertices())
            {
                fail("vertex count");
            }
            for (index_t v = 0; v < first.nb_vertices(); v++)
            {
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    if (!same_double(first.point(v).value(axis), second.point(v).value(axis)))
                    {
                        fail("point");
                    }
                }
            }
            const auto& first_attributes = first.vertex_attribute_manager();
            const auto& second_attributes = second.vertex_attribute_manager();
            // Only the number of names is compared here. A name missing from the second set is
            // caught below through the failed cast.
            if (first_attributes.attribute_names().size()
                != second_attributes.attribute_names().size())
            {
                fail("attribute count");
            }
            for (const auto& name : first_attributes.attribute_names())
            {
                // Only double variable attributes are compared, and other kinds are skipped.
                const auto a = std::dynamic_pointer_cast<VariableAttribute<double>>(
                    first_attributes.find_attribute_base(name));
                if (!a)
                {
                    continue;
                }
                // If the second set has no double variable attribute of that name, the cast yields
                // null.
                const auto b = std::dynamic_pointer_cast<VariableAttribute<double>>(
                    second_attributes.find_attribute_base(name));
                if (!b)
                {
                    fail("attribute " + name + " lost");
                }
                for (index_t v = 0; v < first.nb_vertices(); v++)
                {
                    if (!same_double(a->value(v), b->value(v)))
                    {
                        fail("value of " + name);
                    }
                }
            }
        }

        template <index_t dimension>
        void read_and_round_trip(const std::string& input, const std::string& output)
        {
            std::unique_ptr<PointSet<dimension>> first;
            try
            {
                first = load_point_set<dimension>(input);
            }
            catch (const QuenmarException&)
            {
                // A QuenmarException from the reader counts as a clean refusal of the bytes. Any
                // other exception escapes to the fuzzer.
                return;
            }
            // A VTK attribute name may hold a control character (&#1;),
            // which XML 1.0 cannot carry: the writer refuses such names.
            try
            {
                save_point_set(*first, output);
            }
            catch (const QuenmarException& error)
            {
                // Only the control-character refusal is accepted. Any other writer error aborts.
                if (std::string{error.what()}.find("control character") == std::string::npos)
                {
                    fail(error.what());
                }
                return;
            }
            // A reload that throws is not caught here, so it escapes the fuzzer.
            check_same(*first, *load_point_set<dimension>(output));
        }

        /// Feeds the bytes to the 2D and 3D readers of the extension.
        inline void fuzz_point_set_reader(
            const char* extension, const std::uint8_t* data, std::size_t size)
        {
            // The path includes the process id and is built once, so parallel fuzzing processes
            // never share files.
            static const std::string input = scratch_path(std::string{"in."} + extension);
            static const std::string output = scratch_path(std::string{"out."} + extension);
            write_input(input, data, size);
            // Both dimensions reuse the same output file, and the 3D pass overwrites the file
            // written by the 2D pass.
            read_and_round_trip<2>(input, output);
            read_and_round_trip<3>(input, output);
        }
    } // namespace fuzz
} // namespace orvel
