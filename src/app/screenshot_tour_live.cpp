// The screenshot tour's steps for the live TV screen.
#include "screenshot_tour.h"

namespace kelora {

QCoro::Task<bool> ScreenshotTour::liveSteps() {
    co_return true;
}

} // namespace kelora
