// DeleteNode, DeleteSelected, the two moves, the root sort and the clear.
#include <algorithm>
#include <clocale>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "marlquist/tunelist/Operations.h"
#include "support/SampleTree.h"
#include "support/ShadowObserver.h"
#include "support/TreeText.h"

namespace marlquist {
namespace {

using testing::ShadowObserver;
using testing::TreeText;

// The sample tree, every change followed by a shadow observer, which each test checks at the
// end.
class Operations : public testing::SampleTree {
  protected:
    void SetUp() override {
        SampleTree::SetUp();
        shadow = std::make_unique<ShadowObserver>(list);
    }

    void TearDown() override { EXPECT_EQ(shadow->verify(), ""); }

    bool registered(const std::string& name) { return paths.find(pathOf(name)) != nullptr; }

    // Puts a fresh sample tree in place for the next row of a table, checking the shadow of
    // the row before.
    void restart() {
        TearDown();
        list.clear();
        paths.clear();
        shadow.reset();
        SetUp();
    }

    // A table names nodes by the fixture's members, which restart() sets anew.
    static std::vector<Node*> nodesOf(const std::vector<Node**>& members) {
        std::vector<Node*> nodes;
        for (Node** member : members) {
            nodes.push_back(*member);
        }
        return nodes;
    }

    std::unique_ptr<ShadowObserver> shadow;
};

TEST_F(Operations, DeleteNodeUnregistersTheWholeSubtree) {
    DeleteNode(list, paths, p1);
    EXPECT_EQ(TreeText(list), "T t1\nT t5\n");
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_FALSE(registered("t2"));
    EXPECT_FALSE(registered("t3"));
    EXPECT_TRUE(registered("t5"));
}

TEST_F(Operations, DeletingTheLastTuneOfAPlaylistKeepsThePlaylist) {
    DeleteNode(list, paths, t3);
    EXPECT_EQ(TreeText(list), "T t1\nP P1\n  T t2\n  P P2\n  T t4\nT t5\n");
    EXPECT_FALSE(registered("t3"));
}

TEST_F(Operations, DeleteSelectedTakesEverySelectedNodeWithItsDescendants) {
    struct Case {
        const char* name;
        std::vector<Node**> selection;
        const char* tree;
        std::size_t pathsLeft;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, "T t1\nP P1\n  T t2\n  P P2\n    T t3\n  T t4\nT t5\n", 5},
        {"playlist then its tune", {&p1, &t3}, "T t1\nT t5\n", 2},
        {"tune then its playlist", {&t3, &p1}, "T t1\nT t5\n", 2},
        {"a root twice", {&t1, &t5, &t1}, "P P1\n  T t2\n  P P2\n    T t3\n  T t4\n", 3},
        {"the same node twice", {&t2, &t2}, "T t1\nP P1\n  P P2\n    T t3\n  T t4\nT t5\n", 4},
        {"runs under two parents", {&t1, &t4, &t5, &t2}, "P P1\n  P P2\n    T t3\n", 1},
        {"all in reverse order", {&t5, &t4, &t3, &p2, &t2, &p1, &t1}, "", 0},
        {"every other root", {&t1, &t5}, "P P1\n  T t2\n  P P2\n    T t3\n  T t4\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::vector<Node*> selection = nodesOf(c.selection);
        shadow->clearEvents();
        DeleteSelected(list, paths, selection);
        EXPECT_EQ(TreeText(list), c.tree);
        EXPECT_EQ(paths.size(), c.pathsLeft);
        const std::string_view tree = c.tree;
        EXPECT_EQ(list.count(),
                  static_cast<std::size_t>(std::count(tree.begin(), tree.end(), '\n')));
        EXPECT_EQ(shadow->events().front(), "hold");
        EXPECT_EQ(shadow->events().back(), "release");
    }
}

TEST_F(Operations, DeletedTunesCanBeRegisteredAgain) {
    DeleteSelected(list, paths, {p1});
    EXPECT_NE(tune(nullptr, "t3"), nullptr);
    EXPECT_TRUE(registered("t3"));
}

TEST_F(Operations, MovesSwapWithTheNeighbourOrDoNothing) {
    struct Case {
        const char* name;
        bool up;
        std::vector<Node**> selection;
        Node** current;
        bool moved;
        const char* tree;
    };
    const char* unchanged = "T t1\nP P1\n  T t2\n  P P2\n    T t3\n  T t4\nT t5\n";
    const std::vector<Case> cases = {
        {"up a playlist with its subtree",
         true,
         {&p2},
         &p2,
         true,
         "T t1\nP P1\n  P P2\n    T t3\n  T t2\n  T t4\nT t5\n"},
        {"down a playlist at the root",
         false,
         {&p1},
         &p1,
         true,
         "T t1\nT t5\nP P1\n  T t2\n  P P2\n    T t3\n  T t4\n"},
        {"up the first root", true, {&t1}, &t1, false, unchanged},
        {"up a first child", true, {&t2}, &t2, false, unchanged},
        {"down a last child", false, {&t4}, &t4, false, unchanged},
        {"down the last root", false, {&t5}, &t5, false, unchanged},
        {"up an only child", true, {&t3}, &t3, false, unchanged},
        {"up with two selected", true, {&t4, &t2}, &t4, false, unchanged},
        {"down with two selected", false, {&t2, &t4}, &t2, false, unchanged},
        {"down with nothing selected", false, {}, &t2, false, unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::vector<Node*> selection = nodesOf(c.selection);
        const MoveResult result = c.up ? MoveSelectedUp(list, selection, *c.current)
                                       : MoveSelectedDown(list, selection, *c.current);
        EXPECT_EQ(result.moved, c.moved);
        EXPECT_EQ(result.current, *c.current);
        EXPECT_EQ(TreeText(list), c.tree);
        EXPECT_EQ(paths.size(), 5u);
    }
}

TEST_F(Operations, ClearEmptiesTreeAndRegistry) {
    ClearList(list, paths);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(paths.size(), 0u);
    EXPECT_NE(tune(nullptr, "t1"), nullptr);
    EXPECT_EQ(shadow->events(),
              (std::vector<std::string>{"hold", "clear", "release", "insert root 0-0"}));
}

// The root sort under the process's locale; the build machines have only C and POSIX, which
// must give the root rules of the collation, never byte order.
class SortRoot : public ::testing::Test {
  protected:
    void SetUp() override { std::setlocale(LC_COLLATE, "C"); }

    std::string sorted(const std::vector<std::string>& captions) {
        TuneList list;
        for (const std::string& caption : captions) {
            list.appendPlaylist(nullptr, caption);
        }
        Node* inner = list.appendPlaylist(list.root(0), "z inner");
        list.appendPlaylist(list.root(0), "a inner");
        ShadowObserver shadow(list);
        marlquist::SortRoot(list);
        EXPECT_EQ(shadow.verify(), "");
        EXPECT_EQ(inner->row(), 0u) << "the sort stays at the root level";
        std::string text;
        for (std::size_t row = 0; row < list.rootCount(); ++row) {
            text += list.root(row)->caption() + "|";
        }
        return text;
    }
};

TEST_F(SortRoot, AlphabeticalBeforeCase) {
    EXPECT_EQ(sorted({"Cherry", "banana", "Apple"}), "Apple|banana|Cherry|");
}

TEST_F(SortRoot, NoNumericOrdering) {
    EXPECT_EQ(sorted({"x9", "x10"}), "x10|x9|");
}

TEST_F(SortRoot, LowercaseFirstWhereCaptionsOtherwiseAgree) {
    EXPECT_EQ(sorted({"Abc", "abc", "ABC", "abd"}), "abc|Abc|ABC|abd|");
}

TEST_F(SortRoot, HyphensAndApostrophesArePassedOverAtFirst) {
    EXPECT_EQ(sorted({"cop", "co-op", "con"}), "con|co-op|cop|");
    EXPECT_EQ(sorted({"abd", "ab'c", "abb"}), "abb|ab'c|abd|");
}

}  // namespace
}  // namespace marlquist
