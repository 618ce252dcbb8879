/*
 * Reads and writes point sets as CSV text. LineReader hands out numbered lines and LineSplitter
 * cuts each line into fields. read_header checks the first line and opens one attribute column per
 * extra name, then each later row becomes a point plus one value per attribute. Writing goes the
 * other way: the header first, then one row per vertex, quoting names that the reader would
 * otherwise split or trim. CsvPointSetInput and CsvPointSetOutput only wrap these two functions
 * around a whole-file read or write.
 */
#include "platform/mesh/csv_point_set.h"

#include <absl/container/flat_hash_map.h>
#include <absl/strings/ascii.h>
#include <absl/strings/match.h>
#include <absl/strings/strip.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/mesh/point_set_io.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // These operation names open every error message, so a message shows whether reading
            // or writing failed.
            constexpr absl::string_view read_operation = "CsvPointSetInput::read";
            constexpr absl::string_view write_operation = "CsvPointSetOutput::write";
            // Lowercase names of the coordinate columns, indexed by axis; 2D uses only the first
            // two.
            constexpr std::array<absl::string_view, 3> coordinate_names{{"x", "y", "z"}};

            /// x, y and z name coordinates only, in any case and whatever the
            /// dimension, so that no file reads as both a 2D and a 3D point set.
            bool is_coordinate_name(absl::string_view name)
            {
                // Lowercasing first makes "X" or "Z" count as coordinate names too.
                const auto lower = absl::AsciiStrToLower(name);
                return std::find(coordinate_names.begin(), coordinate_names.end(), lower)
                       != coordinate_names.end();
            }

            /// A lone CR inside a line: no name written may hold one, since
            /// many readers end lines there.
            bool has_line_break(absl::string_view name)
            {
                // Any CR or LF counts, wherever it sits in the name.
                return name.find_first_of("\r\n") != absl::string_view::npos;
            }

            /// Splits one line into fields. Reuses its strings from line to
            /// line (only the first `count_` are meaningful) to avoid one
            /// allocation per field and line.
            class LineSplitter
            {
            public:
                explicit LineSplitter(absl::string_view filename) : filename_(filename) {}

                index_t split(absl::string_view line, index_t line_number)
                {
                    // Only the count is reset; the strings from earlier lines are kept for reuse.
                    count_ = 0;
                    std::size_t i = 0;
                    while (true)
                    {
                        // A field is opened before anything is read, so a trailing comma still
                        // yields an empty last field: "1,2," splits into three fields.
                        std::string& field = next_field();
                        // Spaces before an opening quote are skipped, so ' "a"' is still read as a
                        // quoted field.
                        while (i < line.size() && absl::ascii_isspace(line[i]))
                        {
                            i++;
                        }
                        if (i < line.size() && line[i] == '"')
                        {
                            i = read_quoted(line, i + 1, field, line_number);
                            while (i < line.size() && absl::ascii_isspace(line[i]))
                            {
                                i++;
                            }
                            // After the closing quote, only spaces may come before the comma or
                            // the line end, so '"a"b' fails.
                            if (i < line.size() && line[i] != ',')
                            {
                                throw_read_error(read_operation, filename_, line_number,
                                    "unexpected text after the quoted field ", count_);
                            }
                        }
                        else
                        {
                            // An unquoted field runs to the next comma or the line end and is
                            // trimmed; any quotes after its first character are kept as text.
                            const auto comma = std::min(line.find(',', i), line.size());
                            const auto text = absl::StripAsciiWhitespace(line.substr(i, comma - i));
                            field.assign(text.data(), text.size());
                            i = comma;
                        }
                        // A field that reaches the line end ends the row; otherwise i sits on the
                        // comma, which the next step passes.
                        if (i >= line.size())
                        {
                            return count_;
                        }
                        i++; // the comma
                    }
                }

                // Only k below the count returned by the last split is meaningful; slots beyond it
                // hold text from earlier lines.
                const std::string& field(index_t k) const
                {
                    return fields_[k];
                }

            private:
                std::string& next_field()
                {
                    // The pool grows only when this line has more fields than every earlier one.
                    if (count_ == fields_.size())
                    {
                        fields_.emplace_back();
                    }
                    return fields_[count_++];
                }

                std::size_t read_quoted(
                    absl::string_view line, std::size_t i, std::string& field, index_t line_number)
                {
                    // The slot may hold an earlier line's text, so it is cleared before the quoted
                    // text is built.
                    field.clear();
                    while (true)
                    {
                        // Each quote either closes the field or, when doubled, stands for one
                        // quote: '"a""b"' gives a"b.
                        const auto quote = line.find('"', i);
                        if (quote == absl::string_view::npos)
                        {
                            throw_read_error(read_operation, filename_, line_number,
                                "the quoted field ", count_, " is not closed");
                        }
                        // Copies the text before the quote, without the quote itself.
                        field.append(line.data() + i, quote - i);
                        if (quote + 1 < line.size() && line[quote + 1] == '"')
                        {
                            field.push_back('"');
                            i = quote + 2;
                            continue;
                        }
                        // Returns the position just past the closing quote.
                        return quote + 1;
                    }
                }

                absl::string_view filename_;
                std::vector<std::string> fields_;
                // Number of fields filled on the current line. While a field is read, it is also
                // that field's 1-based number, which the messages use.
                index_t count_{0};
            };

            /// Hands out the lines of the content with their numbers (from 1),
            /// without their CR LF or LF end.
            class LineReader
            {
            public:
                explicit LineReader(absl::string_view content) : content_(content)
                {
                    // Drops a leading byte-order mark, so the first header name compares as "x".
                    absl::ConsumePrefix(&content_, "\xEF\xBB\xBF");
                }

                bool next(absl::string_view& line)
                {
                    // Content that ends with a line break gives no extra empty line, because the
                    // position is then at the end.
                    if (position_ >= content_.size())
                    {
                        return false;
                    }
                    // The last line may have no LF; it then runs to the end of the content.
                    const auto end = std::min(content_.find('\n', position_), content_.size());
                    line = content_.substr(position_, end - position_);
                    // A single CR before the LF is removed, so CR LF and LF line ends read alike.
                    absl::ConsumeSuffix(&line, "\r");
                    position_ = end + 1;
                    // Blank lines are counted too, so the numbers in messages match the file's own
                    // line numbers.
                    line_number_++;
                    return true;
                }

                index_t line_number() const
                {
                    return line_number_;
                }

            private:
                absl::string_view content_;
                std::size_t position_{0};
                index_t line_number_{0};
            };

            template <index_t dimension>
            void read_header(const LineSplitter& header, index_t nb_columns,
                absl::string_view filename, PointSetColumns<dimension>& columns)
            {
                auto fail = [&](const auto&... pieces)
                { throw_read_error(read_operation, filename, 1, pieces...); };
                // Too few columns to hold the coordinates, e.g. a 3D read of a file whose header
                // is "x,y".
                if (nb_columns < dimension)
                {
                    fail("the header has ", nb_columns, " column(s); it starts with x, y",
                        dimension == 3 ? ", z" : "");
                }
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    // Coordinates must come first and in order, so "y,x" fails at column 1.
                    if (absl::AsciiStrToLower(header.field(axis)) != coordinate_names[axis])
                    {
                        fail("column ", axis + 1, " is ", quoted_excerpt(header.field(axis)),
                            ", \"", coordinate_names[axis], "\" expected",
                            dimension == 3 && axis == 2 ? " (a 2D file?)" : "");
                    }
                }
                // This runs before the generic name checks, so a 3D file read as 2D gets this
                // message instead of "z is a coordinate name".
                if (dimension == 2 && nb_columns > 2
                    && absl::AsciiStrToLower(header.field(2)) == "z")
                {
                    fail(
                        "column 3 is \"z\": the file holds 3D points, a 2D point set was "
                        "requested");
                }
                // Maps each name to the first column that holds it. Names compare exactly as
                // written, so "a" and "A" are distinct.
                absl::flat_hash_map<std::string, index_t> first_column;
                for (index_t k = dimension; k < nb_columns; k++)
                {
                    const auto& name = header.field(k);
                    if (name.empty())
                    {
                        fail("column ", k + 1, " has no name");
                    }
                    if (has_line_break(name))
                    {
                        fail("column ", k + 1, " has a line break in its name");
                    }
                    if (reserved_attribute_name(name))
                    {
                        fail("column ", k + 1, ": the name ", quoted_excerpt(name), " is reserved");
                    }
                    if (is_coordinate_name(name))
                    {
                        fail("column ", k + 1, ": ", quoted_excerpt(name), " is a coordinate name");
                    }
                    // On a repeated name, try_emplace keeps the earlier index. With x,y,a,b,a,
                    // column 5 finds column 3 and fails.
                    const auto first = first_column.try_emplace(name, k).first->second;
                    if (first != k)
                    {
                        fail("columns ", first + 1, " and ", k + 1, " have the same name ",
                            quoted_excerpt(name));
                    }
                    // attributes[k - dimension] receives the values of column k.
                    columns.attributes.emplace_back(name, std::vector<double>{});
                }
            }
        } // namespace

        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> read_csv_point_set(
            absl::string_view content, absl::string_view filename)
        {
            LineReader lines{content};
            LineSplitter splitter{filename};
            PointSetColumns<dimension> columns;
            absl::string_view line;
            // Empty content, or a first line of only spaces, counts as a missing header.
            if (!lines.next(line) || absl::StripAsciiWhitespace(line).empty())
            {
                throw_read_error(read_operation, filename, 1, "the header line (x, y",
                    dimension == 3 ? ", z" : "", ", ...) is missing");
            }
            // The header's field count fixes the width that every row must match.
            const auto nb_columns = splitter.split(line, 1);
            read_header(splitter, nb_columns, filename, columns);
            while (lines.next(line))
            {
                // Blank rows are skipped, but LineReader has already counted them.
                if (absl::StripAsciiWhitespace(line).empty())
                {
                    continue;
                }
                const auto line_number = lines.line_number();
                const auto nb_fields = splitter.split(line, line_number);
                // A row "1,2," under the header "x,y" has three fields and fails here.
                if (nb_fields != nb_columns)
                {
                    throw_read_error(read_operation, filename, line_number, "the row has ",
                        nb_fields, " field(s), the header ", nb_columns);
                }
                // Parses field k, or throws with its 1-based column number and its text.
                auto parse = [&](index_t k)
                {
                    double value;
                    if (!parse_double(splitter.field(k), value))
                    {
                        throw_read_error(read_operation, filename, line_number, "column ", k + 1,
                            ": ", quoted_excerpt(splitter.field(k)), " is not a number");
                    }
                    return value;
                };
                Point<dimension> point;
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    point.set_value(axis, parse(axis));
                }
                for (index_t k = dimension; k < nb_columns; k++)
                {
                    // Column k's value goes to the attribute opened for it by read_header.
                    columns.attributes[k - dimension].second.push_back(parse(k));
                }
                columns.points.push_back(point);
                // Reading stops once the count reaches NO_ID, so every vertex index stays below
                // NO_ID.
                if (columns.points.size() >= NO_ID)
                {
                    throw_read_error(read_operation, filename, line_number,
                        "too many points for 32-bit vertex ids");
                }
            }
            // Hands the coordinates and the attribute columns over to build the point set.
            return build_point_set(std::move(columns));
        }

        template <index_t dimension>
        std::string write_csv_point_set(const PointSet<dimension>& point_set)
        {
            // Each entry pairs a name with its values. This one list drives both the header and
            // every row, so the columns stay aligned.
            const auto attributes = double_vertex_attributes(point_set);
            std::string out{dimension == 3 ? "x,y,z" : "x,y"};
            for (const auto& attribute : attributes)
            {
                const auto& name = attribute.first;
                // Rejects names that cannot form one header field or that the reader would take
                // for a coordinate.
                if (name.empty() || has_line_break(name))
                {
                    throw QuenmarException{"[", write_operation, "] The attribute name ",
                        quoted_excerpt(name), " cannot be a CSV column name"};
                }
                if (is_coordinate_name(name))
                {
                    throw QuenmarException{"[", write_operation, "] The attribute ",
                        quoted_excerpt(name), " has the name of a coordinate column"};
                }
                out.push_back(',');
                // A name with a comma, a quote, or leading or trailing spaces is quoted, since an
                // unquoted field would be split or trimmed: " a" is written as '" a"'.
                const bool needs_quotes = absl::StrContains(name, ',')
                                          || absl::StrContains(name, '"')
                                          || absl::StripAsciiWhitespace(name) != name;
                if (!needs_quotes)
                {
                    out.append(name);
                    continue;
                }
                out.push_back('"');
                for (const char c : name)
                {
                    // Each quote is doubled, so the name a"b is written as "a""b".
                    if (c == '"')
                    {
                        out.push_back('"');
                    }
                    out.push_back(c);
                }
                out.push_back('"');
            }
            out.push_back('\n');
            // One row per vertex: the coordinates first, then the attribute values in header
            // order.
            for (index_t v = 0; v < point_set.nb_vertices(); v++)
            {
                const auto& point = point_set.point(v);
                for (local_index_t axis = 0; axis < dimension; axis++)
                {
                    if (axis > 0)
                    {
                        out.push_back(',');
                    }
                    append_double(out, point.value(axis));
                }
                for (const auto& attribute : attributes)
                {
                    out.push_back(',');
                    append_double(out, attribute.second->value(v));
                }
                out.push_back('\n');
            }
            return out;
        }

        template <index_t dimension>
        CsvPointSetInput<dimension>::CsvPointSetInput(absl::string_view filename)
            : PointSetInput<dimension>(filename)
        {
        }

        template <index_t dimension>
        std::unique_ptr<PointSet<dimension>> CsvPointSetInput<dimension>::read()
        {
            // Loads the whole file, then parses it. The filename is passed again only for the
            // messages.
            return read_csv_point_set<dimension>(
                read_file(this->filename(), read_operation), this->filename());
        }

        template <index_t dimension>
        CsvPointSetOutput<dimension>::CsvPointSetOutput(absl::string_view filename)
            : PointSetOutput<dimension>(filename)
        {
        }

        template <index_t dimension>
        void CsvPointSetOutput<dimension>::write(const PointSet<dimension>& point_set) const
        {
            // The whole text is built before write_file is called, so a rejected attribute name
            // throws before the file is touched.
            write_file(this->filename(), write_csv_point_set(point_set), write_operation);
        }

        // Builds the classes and the two functions for 2D and 3D only.
        template class CsvPointSetInput<2>;
        template class CsvPointSetInput<3>;
        template class CsvPointSetOutput<2>;
        template class CsvPointSetOutput<3>;
        template std::unique_ptr<PointSet<2>> read_csv_point_set(
            absl::string_view, absl::string_view);
        template std::unique_ptr<PointSet<3>> read_csv_point_set(
            absl::string_view, absl::string_view);
        template std::string write_csv_point_set(const PointSet<2>&);
        template std::string write_csv_point_set(const PointSet<3>&);
    } // namespace detail
} // namespace orvel
