/*
 * Hands out one shared AdvarsState, built on first call and kept until exit.
 */
#include "core/Advars.h"

namespace kestova {

AdvarsState& Advars()
{
    static AdvarsState state;
    return state;
}

} // namespace kestova
