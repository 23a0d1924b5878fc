#pragma once

#include <gtest/gtest.h>

#include <string>

#include "marlquist/tunelist/TuneList.h"
#include "marlquist/tunelist/TunePaths.h"

namespace marlquist::testing {

// Root level t1, P1, t5; P1 holds t2, P2, t4; P2 holds t3. Tune tN is registered as
// /music/tN.vgm.
class SampleTree : public ::testing::Test {
  protected:
    Node* tune(Node* parent, const std::string& name) {
        TunePaths::Entry entry = paths.add(pathOf(name));
        Node* node = list.appendTune(parent, name, entry);
        paths.setNode(entry, node);
        return node;
    }

    static std::string pathOf(const std::string& name) { return "/music/" + name + ".vgm"; }

    void SetUp() override {
        t1 = tune(nullptr, "t1");
        p1 = list.appendPlaylist(nullptr, "P1");
        t5 = tune(nullptr, "t5");
        t2 = tune(p1, "t2");
        p2 = list.appendPlaylist(p1, "P2");
        t4 = tune(p1, "t4");
        t3 = tune(p2, "t3");
    }

    TuneList list;
    TunePaths paths;
    Node *t1{}, *p1{}, *t2{}, *p2{}, *t3{}, *t4{}, *t5{};
};

}  // namespace marlquist::testing
