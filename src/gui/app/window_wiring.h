// How the two windows talk: the one place that connects them, used by the program, the widget
// tests and the GUI benchmarks alike.
#pragma once

namespace quillon {

class TfrmTemplate;
class TfrmTemplateResults;

// A composed report shows the results window, hides the worksheet, sets the results caption and
// appends the report; Return brings the worksheet back; the worksheet always knows whether the
// results text is empty.
void WireWindows(TfrmTemplate& worksheet, TfrmTemplateResults& results);

}  // namespace quillon
