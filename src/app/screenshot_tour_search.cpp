// The screenshot tour's steps for the search page.
#include "screenshot_tour.h"

namespace kelora {

QCoro::Task<bool> ScreenshotTour::searchSteps() {
    co_return true;
}

} // namespace kelora
