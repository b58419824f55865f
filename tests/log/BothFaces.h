#pragma once
// What both faces' viewers must do alike: nest blocks that open and close, and let trees go quietly.
#include "Support.h"

#include <kz/base/Logger.h>
#include <kz/rtl/Strings.h>

#include <QScrollBar>
#include <QTreeWidget>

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

/// What a person sees of a tree widget: every row in display order, '>' per level and the line
/// without its thread id; and whether a row lies whole in the visible area, with its parents open.
struct TShownTree
{
    std::vector<String> Lines;
    bool InView(QTreeWidget& view, QTreeWidgetItem* item) const
    {
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            if (!p->isExpanded()) return false;
        return view.viewport()->rect().contains(view.visualItemRect(item));
    }
};

inline TShownTree ShownTree(QTreeWidget& view)
{
    TShownTree shown;
    std::function<void(QTreeWidgetItem*, std::size_t)> walk = [&](QTreeWidgetItem* item, std::size_t level) {
        shown.Lines.push_back(BlockLine(item->text(0).toStdU16String(), level));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        walk(view.topLevelItem(i), 0);
    return shown;
}

/// The last row in display order.
inline QTreeWidgetItem* LastRow(QTreeWidget& view)
{
    QTreeWidgetItem* item = view.topLevelItem(view.topLevelItemCount() - 1);
    while (item && item->childCount())
        item = item->child(item->childCount() - 1);
    return item;
}

/// Runs of records on a shown viewer of either face, each run written at once and then given to
/// the event loop: after each run the tree shows the last `MaxItems` top-level lines in order,
/// and its newest row, however deep, is scrolled into view. `view` answers the viewer's one tree.
template <class Viewer>
void CheckRunsEndWithTheNewestInView(Viewer& viewer, const std::function<QTreeWidget*()>& view)
{
    constexpr int kMax = 25;
    viewer.SetMaxItems(kMax);
    int serial = 0;
    auto run = [&](int count, TKzLogIndent indent) {
        for (int i = 0; i < count; ++i)
            viewer.Write(String(), u"Kz", llInfo, u"r" + IntToStr(serial++), nullptr, indent);
        WaitFor([] { return desktop::QueuedMessageCount() == 0; });
        QApplication::processEvents();
        QApplication::processEvents();
    };
    for (int round = 0; round < 2; ++round) {
        run(200, liNone);
        ASSERT_EQ(viewer.Count(), 1);
        QTreeWidget& tree = *view();
        std::vector<String> expected;
        for (int i = serial - kMax; i < serial; ++i)
            expected.push_back(u"r" + IntToStr(i));
        TShownTree shown = ShownTree(tree);
        EXPECT_EQ(shown.Lines, expected) << "round " << round;
        EXPECT_TRUE(shown.InView(tree, LastRow(tree))) << "round " << round;
        EXPECT_EQ(tree.verticalScrollBar()->value(), tree.verticalScrollBar()->maximum());
    }
    // Two blocks open: the newest line sits two levels down, below many others.
    viewer.SetMaxItems(1000);
    run(1, liEnter);
    run(1, liEnter);
    run(60, liNone);
    QTreeWidget& tree = *view();
    QTreeWidgetItem* newest = LastRow(tree);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(BlockLine(newest->text(0).toStdU16String(), 0), u"r" + IntToStr(serial - 1));
    ASSERT_NE(newest->parent(), nullptr);
    EXPECT_NE(newest->parent()->parent(), nullptr);
    EXPECT_TRUE(ShownTree(tree).InView(tree, newest));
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
