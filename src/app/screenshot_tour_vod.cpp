// The screenshot tour's steps for the Movies and Series screens.
#include "screenshot_tour.h"

namespace kelora {

QCoro::Task<bool> ScreenshotTour::vodSteps() {
    co_return true;
}

} // namespace kelora
