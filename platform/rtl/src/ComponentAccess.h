#pragma once
// What the form reader and writer may do to a component beyond its public face.
#include <kz/rtl/Classes.h>

namespace kz {

struct TComponentAccess
{
    static TComponentState& State(TComponent& c) { return c.FComponentState; }
    static void Loaded(TComponent& c) { c.Loaded(); }
};

} // namespace kz
