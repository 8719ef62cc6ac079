// The hand-off from a date picker to the controller of the program that
// holds it. When the picker's window has loaded, the picker calls
// restorePreferences (which sets the process-wide use24hr switch, among the
// program's own settings) and then awakeFromNibFromAPI, the program's start.
#pragma once

namespace brs {

class CalendarControllerProtocol {
public:
    virtual ~CalendarControllerProtocol() = default;
    virtual void restorePreferences() = 0;
    virtual void awakeFromNibFromAPI() = 0;
    virtual void savePreferences() {}
};

}  // namespace brs
