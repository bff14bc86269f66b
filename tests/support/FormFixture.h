// A fresh main window per test, shown under the test display, with every
// error that reaches the global handler recorded instead of boxed.
#pragma once

#include "FixtureServer.h"
#include "Pump.h"
#include "toolkit/Application.h"
#include "ui/Unit1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testing_support {

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Between the window's making and its showing (the view's page process
    // starts once the window is shown).
    virtual void BeforeShowing() {}

    // Navigates the browser and waits for the main frame to complete.
    void Load(const std::string& address);
    // Evaluates `script` in the page's own world; returns its value as text.
    std::string EvalInPage(const std::string& script);
    // Runs the readout once and waits for its reply.
    void ReadOnce();
    std::string Text(TalvorenEdit* edit) const { return TextOf(edit); }

    int DocumentsCompleted() const { return documentsCompleted_; }

    std::vector<std::string> errors;  // messages the error box would have shown
    FixtureServer server;

private:
    int documentsCompleted_ = 0;
    gulong completeHandler_ = 0;
};

}  // namespace testing_support
