/*
 * Checks uuid values: default construction draws a random identifier, copies compare equal and
 * hash equal, and ordering is strict. The text follows the canonical version-4 layout. It also
 * checks that Identifier stores the id and name it is given and starts with a fresh random id.
 */
#include <regex>
#include <sstream>

#include <absl/container/flat_hash_set.h>
#include <gtest/gtest.h>

#include "platform/basic/identifier.h"

namespace orvel
{
    TEST(Uuid, RandomIdentifiersAreUniqueAndHashable)
    {
        absl::flat_hash_set<uuid> ids;
        // Each of 10000 default-built ids must be new to the set, so that none of them repeat.
        for (int i = 0; i < 10000; i++)
        {
            EXPECT_TRUE(ids.insert(uuid{}).second);
        }
        const uuid a;
        const uuid copy = a;
        EXPECT_EQ(a, copy);
        EXPECT_FALSE(a != copy);
        EXPECT_TRUE(ids.insert(a).second);
        // The copy hashes and compares equal to a, so the set refuses it as a duplicate.
        EXPECT_FALSE(ids.insert(copy).second);
        EXPECT_TRUE(ids.contains(copy));
    }

    TEST(Uuid, OrderingIsStrictAndTotal)
    {
        const uuid a;
        const uuid b;
        // Two distinct ids must be ordered exactly one way round.
        EXPECT_NE(a < b, b < a);
        EXPECT_FALSE(a < a);
    }

    TEST(Uuid, PrintsVersion4CanonicalText)
    {
        const std::regex canonical{
            "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"};
        for (int i = 0; i < 100; i++)
        {
            const uuid id;
            const auto text = id.string();
            EXPECT_TRUE(std::regex_match(text, canonical)) << text;
            std::ostringstream stream;
            // Streaming must give the same text as string().
            stream << id;
            EXPECT_EQ(stream.str(), text);
        }
    }

    TEST(Identifier, KeepsItsIdAndName)
    {
        Identifier identifier;
        const uuid id;
        identifier.set_id(id);
        identifier.set_name("Block 1");
        EXPECT_EQ(identifier.id(), id);
        EXPECT_EQ(identifier.name(), "Block 1");
        // Two default Identifiers get different random ids.
        EXPECT_NE(Identifier{}.id(), Identifier{}.id());
    }
} // namespace orvel
