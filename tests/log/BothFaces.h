#pragma once
// What both faces' viewers must do alike: nest blocks that open and close, and let trees go quietly.
#include "Support.h"

#include <kz/base/Logger.h>
#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kz::test {

struct TBlockCase
{
    std::vector<TKzLogIndent> Indents; // record i carries the message r<i>
    std::vector<String> Lines;         // '>' per level, then the message, in display order
    std::vector<Integer> Pictures;
};

inline const std::vector<TBlockCase>& BlockCases()
{
    static const std::vector<TBlockCase> cases = {
        {{liEnter, liNone, liNone, liLeave}, {u"r0", u">r1", u">r2", u"r3"}, {0, 15, 15, 1}},
        {{liEnter, liLeave}, {u"r1"}, {15}}, // an empty block collapses into one plain line
        {{liNone, liEnter, liEnter, liNone, liLeave, liLeave},
         {u"r0", u"r1", u">r2", u">>r3", u">r4", u"r5"},
         {15, 0, 0, 15, 1, 1}},
        // A block inside a block, with lines after each closing.
        {{liEnter, liEnter, liNone, liLeave, liNone, liLeave, liNone},
         {u"r0", u">r1", u">>r2", u">r3", u">r4", u"r5", u"r6"},
         {0, 0, 15, 1, 15, 1, 15}},
        {{liLeave, liLeave, liNone}, {u"r0", u"r1", u"r2"}, {1, 1, 15}}, // unbalanced closings
    };
    return cases;
}

/// Places the records of each case afresh through `viewer`, then hands the case and the one
/// tree that shows it to `check`.
template <class Viewer, class Check>
void ForEachBlockCase(Viewer& viewer, const Check& check)
{
    for (const TBlockCase& c : BlockCases()) {
        viewer.Clear();
        for (std::size_t i = 0; i < c.Indents.size(); ++i)
            viewer.Write(String(), u"Kz", llInfo, u"r" + IntToStr(static_cast<Int64>(i)), nullptr,
                         c.Indents[i]);
        WaitFor([] { return desktop::QueuedMessageCount() == 0; });
        ASSERT_EQ(viewer.Count(), 1);
        check(c, *viewer.LogTrees(0));
    }
}

/// A shown line without its thread-id prefix, '>' per level in front.
inline String BlockLine(const String& text, std::size_t level)
{
    return String(level, u'>') + text.substr(text.rfind(u" - ") + 3);
}

/// The ways a viewer's first tree can go: its viewer clears, it is freed, its viewer is freed, its
/// form is freed.
template <class Viewer, class Form>
std::vector<std::pair<const char*, std::function<void()>>> WaysOut(Viewer*& viewer,
                                                                   std::unique_ptr<Form>& form)
{
    return {
        {"the viewer clears", [&] { viewer->Clear(); }},
        {"the tree is freed", [&] { delete viewer->LogTrees(0); }},
        {"the viewer is freed", [&] { delete viewer; }},
        {"the form is freed", [&] { form.reset(); }},
    };
}

} // namespace kz::test
