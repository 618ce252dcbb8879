/*
 * Defines the attribute interface's virtual destructor out of line.
 */
#include "platform/basic/attribute_base.h"

namespace orvel
{
    AttributeBase::~AttributeBase() = default;
} // namespace orvel
