// The 1.3 program's windows against varnok-unit on a pseudo-terminal: the
// real window (offscreen), the synchronous link object with the real serial
// channel, and the unit in-process with its trace kept.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "tests/release13/window13_fixture.h"
#include "tests/support/frame_controls.h"
#include "tools/virtual-unit/virtual_unit.h"

namespace varnok::test {

class UnitWindow13 : public Window13Fixture {
protected:
    void SetUp() override {
        unitSim = std::make_unique<unit::VirtualUnit>(Options());
        unitSim->SetTraceStream(&trace);
        std::string error;
        ASSERT_TRUE(unitSim->Start(error)) << error;
        Window13Fixture::SetUp();
    }
    void TearDown() override {
        Window13Fixture::TearDown();
        unitSim.reset();
    }

    // Nobody works the pedal, bytes go out at once, frames are traced.
    virtual unit::UnitOptions Options() const {
        unit::UnitOptions options;
        options.model.driver = false;
        options.line.pace = false;
        options.line.trace = true;
        return options;
    }

    // Shows the window, types the unit's port and clicks Button1.
    void Connect() {
        form().show();
        Controls(form()).ComboBox1->setEditText(QString::fromStdString(unitSim->PortName()));
        Controls(form()).Button1->click();
        ASSERT_EQ(form().isConnected, 1) << form().StatusText().toStdString();
    }

    std::ostringstream trace;  // the unit writes here; read it after the unit stopped
    std::unique_ptr<unit::VirtualUnit> unitSim;
};

}  // namespace varnok::test
