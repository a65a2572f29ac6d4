#pragma once
// The content test of a registry-value criterion: RefContent is an operator
// letter followed by the reference, compared with the value text as it is
// (case counts).
#include "platform/core/RcString.h"

// C value contains the reference, D differs, E ends with it, G/L both are
// digit strings and the value is greater/smaller (any length: compared as
// numbers, leading zeros ignored), M equal, S starts with it, X does not
// contain it (an empty reference counts as not contained). Any other
// operator, or an empty RefContent: false. Pure.
bool CompareContent(const RcString& value, const RcString& refContent);
