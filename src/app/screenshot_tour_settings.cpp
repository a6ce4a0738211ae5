// The screenshot tour's steps for the settings page.
#include "screenshot_tour.h"

namespace kelora {

QCoro::Task<bool> ScreenshotTour::settingsSteps() {
    co_return true;
}

} // namespace kelora
