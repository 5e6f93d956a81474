/*
 * Builds the three windows: the calibration dialog shares form1's session and calibration flags
 * and reports a lost unit through form1.UnitLost, then both dialogs are registered with form1.
 */
#include "release13/program_windows.h"

#include "shell/fonts.h"

namespace varnok::release13 {

ProgramWindows::ProgramWindows(CSock& sock, Clock& clock)
    : form1(sock, clock),
      form2(
          form1.Session(), form1.calibrationAccepted, [this] { form1.UnitLost(); }, BoxFont()),
      form3(form1.MakerSiteAction(), form1.MakerMailAction()) {
    form1.SetCalibrationDialog(&form2);
    form3.Label1->setText(kAboutText);
    form1.SetAboutBox(&form3);
}

}  // namespace varnok::release13
