#pragma once

#include "platform/time/datetime.h"

namespace platform {
class Adodc;
}

namespace vacation {

// What the Next Vacation dialog uses of the main window.
class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    virtual void setVacationDate(platform::DateValue date) = 0;
    virtual platform::Adodc& vacationDataControl() = 0;
    virtual void setMainWindowEnabled(bool enabled) = 0;
};

} // namespace vacation
