#pragma once
// Tests on an X server of their own, with a client connection to it (skipped without one).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "private_display.h"

class OwnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (display.name().empty()) GTEST_SKIP() << "no private X display";
        x = XOpenDisplay(display.name().c_str());
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
    }

    orvane::testing::PrivateDisplay display;
    Display* x = nullptr;
};
