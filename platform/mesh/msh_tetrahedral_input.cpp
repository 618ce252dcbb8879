// Gmsh .msh files, format 4.1 ASCII. The parts read:
//   $MeshFormat / 4.1 0 <data size> / $EndMeshFormat
//   $Nodes / numEntityBlocks numNodes minNodeTag maxNodeTag
//     per block: entityDim entityTag parametric numNodesInBlock,
//     then numNodesInBlock lines of one node tag,
//     then numNodesInBlock lines of x y z (plus entityDim parameters when
//     parametric)
//   $EndNodes
//   $Elements / numEntityBlocks numElements minElementTag maxElementTag
//     per block: entityDim entityTag elementType numElementsInBlock,
//     then numElementsInBlock lines of an element tag and its node tags
//   $EndElements
// Every other section is skipped up to its $End line.

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>
#include <absl/strings/ascii.h>
#include <absl/strings/match.h>
#include <absl/strings/str_cat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/basic/printable_text.h"
#include "platform/mesh/point_set_io.h"
#include "platform/mesh/tetrahedral_mesh_input_data.h"

namespace orvel
{
    namespace detail
    {
        namespace
        {
            // Element type 4 is the only one read; the refusal message below calls it the 4-node
            // tetrahedron.
            constexpr int msh_tetrahedron = 4;

            /// Names of the 3D element types a file may hold instead of 4-node
            /// tetrahedra, for the refusal message.
            absl::string_view volume_element_name(int type)
            {
                // Any type not listed here, including non-volume types, falls back to the generic
                // name.
                switch (type)
                {
                    case 5:
                        return "hexahedron";
                    case 6:
                        return "prism";
                    case 7:
                        return "pyramid";
                    case 11:
                        return "10-node second-order tetrahedron";
                    case 12:
                        return "27-node second-order hexahedron";
                    case 13:
                        return "18-node second-order prism";
                    case 14:
                        return "14-node second-order pyramid";
                    case 17:
                        return "20-node second-order hexahedron";
                    case 18:
                        return "15-node second-order prism";
                    case 19:
                        return "13-node second-order pyramid";
                    default:
                        return "volume element";
                }
            }

            /// The file's lines one at a time, each split into its
            /// whitespace-separated tokens; blank lines are skipped.
            class MshLines
            {
            public:
                // Both members are views, so the content and filename buffers must outlive this
                // object, and so must every token handed out.
                MshLines(absl::string_view content, absl::string_view filename)
                    : content_(content), filename_(filename)
                {
                }

                /// Moves to the next line holding a token; false at the end of
                /// the file.
                bool next()
                {
                    while (position_ < content_.size())
                    {
                        // find returns npos when there is no further newline, so the min makes the
                        // last line end at the content's end.
                        const auto end =
                            std::min(content_.find('\n', position_), content_.size());
                        const auto text = content_.substr(position_, end - position_);
                        // After a last line with no newline, position_ becomes size + 1, which
                        // also ends the loop.
                        position_ = end + 1;
                        // Blank lines are counted too, so line_ stays the physical line number
                        // used in error messages.
                        line_++;
                        split(text);
                        if (!tokens_.empty())
                        {
                            return true;
                        }
                    }
                    return false;
                }

                /// Same as next(), but the end of the file is an error.
                void require_next(absl::string_view expected)
                {
                    if (!next())
                    {
                        fail("the file ends where ", expected, " is expected");
                    }
                }

                /// Requires the line to hold exactly that many tokens.
                void expect_tokens(std::size_t count, absl::string_view what) const
                {
                    // Compared exactly, so extra trailing values on a line are an error, not
                    // ignored.
                    if (tokens_.size() != count)
                    {
                        fail(count, " values (", what, ") expected, ", tokens_.size(),
                             " found");
                    }
                }

                /// Requires the line to be that single keyword.
                void expect_keyword(absl::string_view keyword) const
                {
                    // An exact token match means "$EndNodes extra" or "$endnodes" are refused.
                    if (tokens_.size() != 1 || tokens_[0] != keyword)
                    {
                        fail(keyword, " expected, ", quoted_excerpt(text()), " found");
                    }
                }

                absl::string_view token(std::size_t index) const
                {
                    return tokens_[index];
                }

                /// The whole token as an integer of type Integer.
                template <typename Integer>
                Integer integer(std::size_t index, absl::string_view what) const
                {
                    // The result is an unchecked index into tokens_, so callers check the token
                    // count first. Reading a token is done by from_chars, which accepts no sign
                    // for unsigned types and no leading '+'. The ptr test rejects partial parses
                    // such as "12abc". An out-of-range value such as 2^64 sets an error code.
                    const auto token = tokens_[index];
                    Integer value{};
                    const auto result =
                        std::from_chars(token.data(), token.data() + token.size(), value);
                    if (result.ec != std::errc{} ||
                        result.ptr != token.data() + token.size())
                    {
                        fail(quoted_excerpt(token), " is not a valid ", what);
                    }
                    return value;
                }

                /// A count that fits below NO_ID.
                index_t count(std::size_t index, absl::string_view what) const
                {
                    // Parsed as 64-bit so a count beyond index_t is reported instead of wrapping,
                    // and NO_ID itself is also refused; "-1" already fails as a token.
                    const auto value = integer<std::uint64_t>(index, what);
                    if (value >= NO_ID)
                    {
                        fail(what, " ", value, " is too large");
                    }
                    return static_cast<index_t>(value);
                }

                double coordinate(std::size_t index) const
                {
                    double value;
                    // parse_double's verdict alone is not enough: the finiteness test also refuses
                    // values such as inf or nan.
                    if (!parse_double(tokens_[index], value) || !std::isfinite(value))
                    {
                        fail(quoted_excerpt(tokens_[index]),
                             " is not a finite coordinate");
                    }
                    return value;
                }

                template <typename... Pieces>
                [[noreturn]] void fail(const Pieces&... pieces) const
                {
                    throw_read_error(tetrahedral_input_operation, filename_,
                                     std::max(line_, 1u), pieces...);
                }

                /// Content size, to bound reservations made from declared counts.
                std::size_t content_size() const { return content_.size(); }

            private:
                void split(absl::string_view text)
                {
                    // Each call replaces the previous line's tokens; they are views into content_
                    // and are never empty.
                    tokens_.clear();
                    std::size_t begin = 0;
                    while (true)
                    {
                        while (begin < text.size() && absl::ascii_isspace(text[begin]))
                        {
                            begin++;
                        }
                        if (begin == text.size())
                        {
                            return;
                        }
                        auto end = begin;
                        while (end < text.size() && !absl::ascii_isspace(text[end]))
                        {
                            end++;
                        }
                        tokens_.push_back(text.substr(begin, end - begin));
                        begin = end;
                    }
                }

                // Spans from the first token's start to the last token's end, so leading and
                // trailing whitespace is dropped and inner spacing kept. It needs at least one
                // token, which next() guarantees when it returns true.
                absl::string_view text() const
                {
                    return absl::string_view{
                        tokens_.front().data(),
                        static_cast<std::size_t>(tokens_.back().data() +
                                                 tokens_.back().size() -
                                                 tokens_.front().data())};
                }

                absl::string_view content_;
                absl::string_view filename_;
                // Offset of the next unread line in content_.
                std::size_t position_{0};
                index_t line_{0};
                absl::InlinedVector<absl::string_view, 8> tokens_;
            };

            /// Node tag -> index of its point.
            using NodeIndex = absl::flat_hash_map<std::uint64_t, index_t>;

            /// A declared count never sizes an allocation beyond what the
            /// content can hold (each item takes at least min_bytes).
            std::size_t reservation(const MshLines& lines, index_t declared,
                                    std::size_t min_bytes)
            {
                // For example, 1,000,000 nodes declared in an 80-byte file with min_bytes 8
                // reserve only 10 entries; a wrong count then just costs regrowth.
                return std::min<std::size_t>(declared, lines.content_size() / min_bytes);
            }

            void read_mesh_format(MshLines& lines)
            {
                lines.require_next("the format version");
                lines.expect_tokens(3, "version, file type, data size");
                // The version is compared as text, so only the exact token "4.1" passes; the
                // data-size token is never checked.
                if (lines.token(0) != "4.1")
                {
                    lines.fail(
                        "format version ", quoted_excerpt(lines.token(0)),
                        ": only version 4.1 is read (save with gmsh -format msh41)");
                }
                if (lines.token(1) != "0")
                {
                    lines.fail(
                        "file type ", quoted_excerpt(lines.token(1)),
                        ": only ASCII files (type 0) are read (save without -bin)");
                }
                lines.require_next("$EndMeshFormat");
                lines.expect_keyword("$EndMeshFormat");
            }

            void read_nodes(MshLines& lines, NodeIndex& node_index,
                            std::vector<Point3D>& points)
            {
                lines.require_next("the $Nodes header");
                lines.expect_tokens(4, "numEntityBlocks numNodes minNodeTag maxNodeTag");
                // minNodeTag and maxNodeTag are required on the line but never read.
                const auto nb_blocks = lines.count(0, "block count");
                const auto nb_nodes = lines.count(1, "node count");
                // A node takes at least "1\n0 0 0\n".
                node_index.reserve(reservation(lines, nb_nodes, 8));
                points.reserve(reservation(lines, nb_nodes, 8));
                std::vector<std::uint64_t> block_tags;
                for (index_t block = 0; block < nb_blocks; block++)
                {
                    lines.require_next("a node block header");
                    lines.expect_tokens(4,
                                        "entityDim entityTag parametric numNodesInBlock");
                    const auto entity_dimension = lines.count(0, "entity dimension");
                    const auto parametric = lines.count(2, "parametric flag");
                    const auto nb_block_nodes = lines.count(3, "node count");
                    // Both values are unsigned, so only the upper bounds need checking.
                    if (entity_dimension > 3 || parametric > 1)
                    {
                        lines.fail("entity dimension ", entity_dimension,
                                   " and parametric flag ", parametric,
                                   ": 0 to 3 and 0 or 1 expected");
                    }
                    // points.size() never exceeds nb_nodes because of this check, so the
                    // subtraction cannot wrap. With 10 declared and 7 read, a block of 4 fails
                    // because 4 > 3.
                    if (nb_block_nodes > nb_nodes - points.size())
                    {
                        lines.fail("the node blocks hold more than the ", nb_nodes,
                                   " nodes declared");
                    }
                    // A block lists all its tags before any coordinates. Tags are mapped to first
                    // + node ahead of time because the coordinates are pushed in the same order
                    // below.
                    const auto first = static_cast<index_t>(points.size());
                    block_tags.clear();
                    for (index_t node = 0; node < nb_block_nodes; node++)
                    {
                        lines.require_next("a node tag");
                        lines.expect_tokens(1, "node tag");
                        const auto tag = lines.integer<std::uint64_t>(0, "node tag");
                        // node_index is shared by all blocks, so a tag repeated in another block
                        // is refused too.
                        if (!node_index.emplace(tag, first + node).second)
                        {
                            lines.fail("node tag ", tag, " appears twice");
                        }
                        block_tags.push_back(tag);
                    }
                    // A parametric node on a surface (dimension 2) carries 5 values; only the
                    // first three are kept as the point.
                    const std::size_t nb_values =
                        3 + (parametric == 1 ? entity_dimension : 0);
                    for (index_t node = 0; node < nb_block_nodes; node++)
                    {
                        lines.require_next("a coordinate line");
                        // A section keyword where coordinates should be means the block ended
                        // early. The tag is named from block_tags because its point was never
                        // stored.
                        if (lines.token(0).front() == '$')
                        {
                            lines.fail("node ", block_tags[node], " has no coordinates");
                        }
                        lines.expect_tokens(nb_values, "node coordinates");
                        points.push_back(
                            Point3D{{lines.coordinate(0), lines.coordinate(1),
                                     lines.coordinate(2)}});
                    }
                }
                // The per-block check only catches excess; this catches blocks that hold fewer
                // nodes than declared.
                if (points.size() != nb_nodes)
                {
                    lines.fail("the node blocks hold ", points.size(), " nodes, ",
                               nb_nodes, " declared");
                }
                lines.require_next("$EndNodes");
                lines.expect_keyword("$EndNodes");
            }

            void read_elements(MshLines& lines, const NodeIndex& node_index,
                               TetrahedralMeshData& data)
            {
                auto& tetrahedra = data.tetrahedra;
                lines.require_next("the $Elements header");
                lines.expect_tokens(
                    4, "numEntityBlocks numElements minElementTag maxElementTag");
                const auto nb_blocks = lines.count(0, "block count");
                const auto nb_elements = lines.count(1, "element count");
                // A tetrahedron takes at least "1 1 2 3 4\n".
                tetrahedra.reserve(reservation(lines, nb_elements, 10));
                // The capacity is at least the reservation, so ids and tetrahedra can grow side by
                // side without regrowth.
                data.element_ids.reserve(tetrahedra.capacity());
                // Counts elements of every dimension against the declared total, not only the
                // tetrahedra kept.
                index_t nb_read{0};
                for (index_t block = 0; block < nb_blocks; block++)
                {
                    lines.require_next("an element block header");
                    lines.expect_tokens(
                        4, "entityDim entityTag elementType numElementsInBlock");
                    const auto entity_dimension = lines.count(0, "entity dimension");
                    const auto type = lines.integer<int>(2, "element type");
                    const auto nb_block_elements = lines.count(3, "element count");
                    if (entity_dimension > 3)
                    {
                        lines.fail("entity dimension ", entity_dimension,
                                   ": 0 to 3 expected");
                    }
                    // nb_read never exceeds nb_elements, so the subtraction cannot wrap.
                    if (nb_block_elements > nb_elements - nb_read)
                    {
                        lines.fail("the element blocks hold more than the ", nb_elements,
                                   " elements declared");
                    }
                    nb_read += nb_block_elements;
                    for (index_t element = 0; element < nb_block_elements; element++)
                    {
                        lines.require_next("an element");
                        // This is checked before lower-dimension lines are skipped, so a truncated
                        // point, curve or surface block is still reported.
                        if (lines.token(0).front() == '$')
                        {
                            lines.fail("the element block ends after ", element,
                                       " of its ", nb_block_elements, " elements");
                        }
                        // Points, curves and surface elements bound the volume: skipped.
                        if (entity_dimension < 3)
                        {
                            // Skipped lines are not parsed, so their type and node tags go
                            // unchecked.
                            continue;
                        }
                        const auto tag = lines.integer<std::uint64_t>(0, "element tag");
                        // The type is tested per element, so a 3D block of another type fails at
                        // its first element, with that element's tag in the message.
                        if (type != msh_tetrahedron)
                        {
                            lines.fail("element ", tag, " is a ",
                                       volume_element_name(type), " (type ", type,
                                       "): only 4-node tetrahedra (type 4) are read");
                        }
                        lines.expect_tokens(5, "element tag and 4 node tags");
                        std::array<index_t, 4> tetrahedron;
                        for (index_t k = 0; k < 4; k++)
                        {
                            const auto node =
                                lines.integer<std::uint64_t>(k + 1, "node tag");
                            // Node tags must come from the $Nodes section already read;
                            // read_msh_tetrahedra refuses $Elements before $Nodes.
                            const auto found = node_index.find(node);
                            if (found == node_index.end())
                            {
                                lines.fail("element ", tag, ": node tag ", node,
                                           " not found");
                            }
                            // The tetrahedron keeps the file's node order, stored as point indices
                            // rather than tags.
                            tetrahedron[k] = found->second;
                        }
                        // A tetrahedron flagged by has_repeated_vertex is refused before it is
                        // stored.
                        if (has_repeated_vertex(tetrahedron))
                        {
                            lines.fail("element ", tag, " has a repeated node");
                        }
                        // Both vectors grow together, so element_ids[i] is the file tag of
                        // tetrahedra[i].
                        tetrahedra.push_back(tetrahedron);
                        data.element_ids.push_back(tag);
                    }
                }
                // This catches blocks that hold fewer elements than declared.
                if (nb_read != nb_elements)
                {
                    lines.fail("the element blocks hold ", nb_read, " elements, ",
                               nb_elements, " declared");
                }
                lines.require_next("$EndElements");
                lines.expect_keyword("$EndElements");
            }

            /// Skips a section up to its end line.
            void skip_section(MshLines& lines, absl::string_view name)
            {
                // The $ is dropped and "$End" prepended, so "$PhysicalNames" ends at
                // "$EndPhysicalNames". name points into content, not tokens_, so it stays valid
                // while next() replaces the tokens.
                const auto end = absl::StrCat("$End", name.substr(1));
                while (lines.next())
                {
                    // Only the first token is compared, so the skipped lines' contents are never
                    // checked.
                    if (lines.token(0) == end)
                    {
                        return;
                    }
                }
                lines.fail("section ", printable_text(name), " has no ",
                           printable_text(end), " line");
            }
        }  // namespace

        TetrahedralMeshData read_msh_tetrahedra(absl::string_view content,
                                                absl::string_view filename)
        {
            MshLines lines{content, filename};
            // The first line holding a token must start with $MeshFormat; any other tokens on it
            // are ignored.
            if (!lines.next() || lines.token(0) != "$MeshFormat")
            {
                lines.fail("not a Gmsh file: $MeshFormat expected first");
            }
            read_mesh_format(lines);
            TetrahedralMeshData data;
            data.element_names = "elements";
            NodeIndex node_index;
            bool nodes_read{false};
            bool elements_read{false};
            // $Nodes and $Elements may appear once each, with $Elements after $Nodes. Other
            // sections may come in any order and are skipped.
            while (lines.next())
            {
                const auto section = lines.token(0);
                if (section == "$Nodes")
                {
                    if (nodes_read)
                    {
                        lines.fail("a second $Nodes section");
                    }
                    read_nodes(lines, node_index, data.points);
                    nodes_read = true;
                }
                else if (section == "$Elements")
                {
                    if (!nodes_read || elements_read)
                    {
                        lines.fail(elements_read ? "a second $Elements section"
                                                 : "$Elements comes before $Nodes");
                    }
                    read_elements(lines, node_index, data);
                    elements_read = true;
                }
                else if (absl::StartsWith(section, "$") &&
                         !absl::StartsWith(section, "$End"))
                {
                    skip_section(lines, section);
                }
                else
                {
                    lines.fail(quoted_excerpt(section), " is outside any section");
                }
            }
            // A file with nodes but no $Elements section fails too; the message names whichever
            // section is missing first.
            if (!elements_read)
            {
                lines.fail("the file ends without ",
                           nodes_read ? "an $Elements" : "a $Nodes", " section");
            }
            return data;
        }
    }  // namespace detail
}  // namespace orvel
